#pragma once

#include <QString>
#include <QStringList>

namespace tessaviro::studio {

// The projects opened last, most recent first, kept in the maker's settings file
// ($XDG_CONFIG_HOME/tessaviro/studio.conf) so the start page can offer them again.
class RecentProjects {
public:
    static constexpr int kMaxProjects = 10;

    // The list stored in `settingsFile`; by default the maker's own.
    explicit RecentProjects(QString settingsFile = DefaultSettingsFile());

    static QString DefaultSettingsFile();

    // Project folders, most recent first; folders that no longer exist are left out.
    QStringList List() const;
    // Puts `folder` first (once), dropping the oldest beyond kMaxProjects.
    void Add(const QString& folder);
    void Remove(const QString& folder);

private:
    QStringList Stored() const;
    void Store(const QStringList& folders);

    QString file_;
};

} // namespace tessaviro::studio
