#pragma once

#include "core/Autosave.h"
#include "core/Project.h"
#include "core/RecentProjects.h"
#include "core/ThumbnailLoader.h"

#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressDialog;
class QTabWidget;

namespace tessaviro {
class FlashModule;
class FlashView;
class GstMediaPlayer;
} // namespace tessaviro

namespace tessaviro::studio {

class EffectsPage;
class FieldForm;
class LivePreview;
class SlideListModel;

// The maker's window: the storyboard of slides on the left, the saver playing in the
// middle, the settings of the selected slides and of the show on the right. It owns
// the project being made; every edit goes through the project's undo stack, and the
// window only translates what the user does into those edits and shows the result.
class StudioWindow : public QMainWindow {
    Q_OBJECT

public:
    // flash: the Flash part when installed (movies then play in the preview).
    explicit StudioWindow(const FlashModule* flash, QWidget* parent = nullptr);
    ~StudioWindow() override;

    // Opens file (a project folder, its manifest or a saver), else offers to recover
    // what a crash left and starts a new project.
    void Start(const std::optional<QString>& file);

    // For tests: the project, the storyboard, the preview.
    Project* CurrentProject() { return project_.get(); }
    QListView& Storyboard() { return *storyboard_; }
    LivePreview& Preview() { return *preview_; }
    SlideListModel& Slides() { return *slides_; }
    EffectsPage& Effects() { return *effects_; }
    QTabWidget& Pages() { return *pages_; }
    FieldForm& SlideForm() { return *slideForm_; }
    // Opens a path as the window would when the user chose it.
    bool OpenPath(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeActions();
    void MakeMenus();
    QWidget* MakeShowPages();
    QWidget* MakeSlidePage();
    QWidget* MakeMusicPage();
    QWidget* MakeTextsPage();

    // The project.
    void SetProject(std::unique_ptr<Project> project);
    bool MayLeaveProject();
    void NewProject();
    void OpenProjectDialog();
    void OpenSaverDialog();
    bool SaveProject();
    bool SaveProjectAs();
    void OfferRecovery();
    void UpdateTitle();
    void UpdateRecentMenu();

    // Slides.
    void AddSlidesDialog();
    void AddFolderDialog();
    void AddPaths(const QStringList& paths, int at);
    void RemoveSelectedSlides();
    std::vector<int> SelectedRows() const;
    void FindMissingFiles();
    // quiet: after an add, where only a found duplicate is worth a word.
    void FindDuplicates(bool quiet = false);

    // Showing the project.
    void OnChanged(const ProjectChange& change);
    void RefreshSlides();
    void RefreshSlideForm();
    void RefreshShowPages();
    void RefreshMelodies();
    void RefreshPictures();
    void RefreshEffectPictures();
    void TakeEffectPictures(const QList<ReadyThumbnail>& batch);
    void ReportStatus(const Status& status, const QString& what);

    // The live preview plays a package built from the project into a private folder.
    void PlayPreview();
    void PreviewSoon();
    void StopPreview();

    // The saver.
    void BuildSaverDialog();
    void TryFullScreen();
    void InstallSaver();
    void ExportVideo();
    // Builds the saver (or the bare package) to output with progress; then runs done.
    void Build(const QString& output, bool bare, std::function<void()> done, bool quiet = false);
    bool ConfirmUnreadable();

    std::unique_ptr<GstMediaPlayer> media_;
    std::unique_ptr<FlashView> flash_;
    std::unique_ptr<Project> project_;
    std::unique_ptr<Autosave> autosave_;
    RecentProjects recent_;
    ThumbnailLoader thumbnails_;
    // The two pictures the effect preview plays between, at its own size.
    ThumbnailLoader effectPictures_;
    ThumbnailId effectFrom_ = 0;
    ThumbnailId effectTo_ = 0;
    QImage effectFromImage_;
    QImage effectToImage_;
    QTemporaryDir work_;

    SlideListModel* slides_ = nullptr;
    QListView* storyboard_ = nullptr;
    LivePreview* preview_ = nullptr;
    QTabWidget* pages_ = nullptr;
    FieldForm* slideForm_ = nullptr;
    QComboBox* slideMask_ = nullptr;
    QLabel* slideFile_ = nullptr;
    FieldForm* showForm_ = nullptr;
    FieldForm* backgroundForm_ = nullptr;
    QLabel* backgroundPicture_ = nullptr;
    EffectsPage* effects_ = nullptr;
    QListWidget* melodies_ = nullptr;
    FieldForm* musicForm_ = nullptr;
    FieldForm* dialogForm_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* about_ = nullptr;
    std::vector<std::pair<const char*, QLineEdit*>> links_;
    QLabel* bannerPicture_ = nullptr;
    QLabel* previewPicture_ = nullptr;
    QComboBox* canvasChoice_ = nullptr;
    QLabel* previewNote_ = nullptr;

    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* play_ = nullptr;
    QAction* next_ = nullptr;
    QMenu* recentMenu_ = nullptr;

    // The package the preview plays, rebuilt a moment after the project changes.
    QTimer previewRebuild_;
    QPointer<QObject> previewBuild_;
    int previewGeneration_ = 0;
    bool previewWanted_ = false;
    QPointer<QObject> duplicateSearch_;
};

} // namespace tessaviro::studio
