#pragma once

#include "base/Clock.h"
#include "config/AboutWindow.h"
#include "config/ConfigPanel.h"
#include "draw/Raster32.h"
#include "package/PackageReader.h"
#include "settings/SettingsStore.h"
#include "slideshow/Saver.h"
#include "trans/TransitionEngine.h"

#include <QDialog>
#include <QString>
#include <QTimer>
#include <optional>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace tessaviro {

class DisplayImage;

// What the settings dialog asks of the world outside it. Not owned.
struct ConfigServices {
    SettingsStore& store;
    LinkOpener openLink;
    // The effect preview's engine paces its frames and seeds its draws from this.
    Clock& clock;
    // The saver holds Flash slides and the Flash part is not installed: About says so.
    bool flashMissing = false;
};

// The saver's settings dialog: the banner, five tabs of settings, an animated preview
// of the selected effect, About, Website and Close. It reads the package's texts and
// the stored settings when it starts and writes the settings whichever way it closes;
// it never starts the slide show or a melody.
//
// Controls carry the names the tests (and the design) know them by: tsGeneral ...
// tsBehavior, edSeconds, rbSequential, rbSizeNone, gbPosition, lbEffects, cbLoop,
// cbExitKeyboard, btnWebsite, imgBanner, ImgPreviewTrans and so on.
class ConfigWindow : public QDialog {
    Q_OBJECT

public:
    ConfigWindow(const QString& packagePath, ConfigServices services, QWidget* parent = nullptr);
    ~ConfigWindow() override;

    // Reads the package and the settings and lays the dialog out. Returns the exit
    // status when the process is to end at once (the package or the settings cannot
    // be used: the message has been shown), or nothing when the dialog is ready.
    std::optional<int> Start();

    // The process's exit status once the dialog has closed: 1 when the settings could
    // not be saved, else 0.
    int ExitCode() const { return exitCode_; }

    // The settings the controls stand for, as closing would write them.
    SaverSettings Values() const;
    const Package& PackageData() const { return saver_.Data; }
    // The website link as the Website button opens it.
    const QString& WebLink() const { return webLink_; }
    // The preview's timer, machine, image and sample pictures, for tests that tick
    // the preview by hand.
    QTimer& PreviewTimer() { return previewTimer_; }
    const PreviewMachine& Preview() const { return preview_; }
    DisplayImage& PreviewImage() { return *imgPreviewTrans_; }
    const Raster32& SamplePicture(bool second) const { return second ? imgPT2_ : imgPT1_; }
    // The dialog's own engine, which plays the effect preview.
    TransitionEngine& PreviewEngine() { return previewEngine_; }

    void done(int result) override;

private:
    // The dialog as designed, before anything is read.
    void BuildControls();
    void FitToCaptions();
    bool ReadData();
    void LoadBannerImage();
    void ShowValues(const SaverSettings& values);
    void LayOut(bool withBanner);
    void FormClose();

    // Handlers.
    void btnWebsiteClick();
    void btnAboutClick();
    void btnSelectAllClick();
    void btnSelectNoneClick();
    void lbEffectsClick();
    void tmrPreviewTransTimer();
    void imgBannerClick();
    void cbExitKeyboardClick(QCheckBox* sender);
    void rbSizeResizeClick();

    int Scaled(int designPixels) const;
    QWidget* Control(const char* name) const;

    QString packagePath_;
    ConfigServices services_;
    Saver saver_;
    // The Website button's address: once it has added "http://", the about dialog
    // shows and opens it so too.
    QString webLink_;
    double scale_ = 1.0;
    bool started_ = false;
    bool closed_ = false;
    int exitCode_ = 0;

    PreviewMachine preview_;
    QTimer previewTimer_;
    // Goes before the controls it paints on (the Qt parent tree goes after the members).
    TransitionEngine previewEngine_{services_.clock};
    Raster32 imgPT1_;
    Raster32 imgPT2_;

    // Owned by the Qt parent tree.
    PanelControls controls_;
    QWidget* bannerPlaceHolderPanel_ = nullptr;
    ClickLabel* imgBanner_ = nullptr;
    QWidget* configControlsPanel_ = nullptr;
    QTabWidget* pageControl_ = nullptr;
    QPushButton* btnAbout_ = nullptr;
    QPushButton* btnWebsite_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    DisplayImage* imgPreviewTrans_ = nullptr;
};

} // namespace tessaviro
