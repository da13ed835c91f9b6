// Feeds arbitrary bytes to the reading of a saver's stored settings: the bytes are the
// settings file (QSettings' INI form) that QtSettingsStore reads at start, found under
// the name the title gives. What it accepts must be sanitized and survive a write and a
// second read unchanged, since the dialog writes back what it read; a file that names
// another title sends both to the title's hashed name. Seeds: files written by the
// store itself (fuzz_seeds settings).
#include "FuzzQt.h"
#include "settings/QtSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

const QTemporaryDir& ConfigHome() {
    static const QTemporaryDir dir = [] {
        // In memory where there is such a file system: every input is written twice.
        QTemporaryDir made(QFileInfo("/dev/shm").isWritable()
                               ? QStringLiteral("/dev/shm/settings-fuzz-XXXXXX")
                               : QDir::tempPath() + "/settings-fuzz-XXXXXX");
        if (!made.isValid()) {
            std::abort();
        }
        return made;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tessaviro::fuzz::StartCoreApplication(argc, argv);
    setenv("XDG_CONFIG_HOME", ConfigHome().path().toLocal8Bit().constData(), 1);
    QDir().mkpath(ConfigHome().path() + "/Tessaviro");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaviro;
    // A new title for every input: QSettings keeps parsed files by name and would
    // take a rewrite within the same millisecond for the file it already knows.
    static uint64_t run = 0;
    const std::string title = "fuzz " + std::to_string(++run);
    const QString path =
        ConfigHome().path() + "/Tessaviro/" + QString::fromStdString(SettingsFileName(title));
    const QString hashedPath =
        ConfigHome().path() + "/Tessaviro/" + QString::fromStdString(HashedSettingsFileName(title));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
                static_cast<qint64>(size)) {
            std::abort();
        }
    }
    QtSettingsStore store;
    const SaverSettings defaults;
    const Result<SaverSettings> read = store.Read(title, defaults);
    if (!read) {
        if (read.error().Text().empty()) {
            std::abort(); // every failure must say what went wrong
        }
    } else {
        if (!read->Effect.Check()) {
            std::abort(); // a set read from a file holds effect numbers only
        }
        if (!(read->Sanitized() == *read)) {
            std::abort(); // what the store gives is sanitized
        }
        if (!store.Write(title, *read)) {
            std::abort();
        }
        const Result<SaverSettings> again = store.Read(title, defaults);
        if (!again || !(*again == *read)) {
            std::abort(); // what was written reads back as it was
        }
    }
    QFile::remove(path);
    QFile::remove(hashedPath);
    return 0;
}
