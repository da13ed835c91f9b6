#pragma once

// What the project tests share: the application object, small files made on the spot,
// and waiting for a job's end without a clock in the assertion.

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <ostream>

namespace tessaviro::studio::testing {

// One application object for the whole run, made by the first test that asks.
void EnsureApplication();

// Writes `bytes` to path (folders made as needed); false when it cannot.
bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// A small picture file of one colour, in the format its extension names.
bool WritePicture(const QString& path, unsigned rgb, int width = 8, int height = 6);

// Runs the event loop until `sender` emits `signal`.
template <class Sender, class Signal>
void WaitFor(Sender* sender, Signal signal) {
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tessaviro::studio::testing

// Readable strings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
