/*
 * Builds the studio's main window: the storyboard of slides, the live preview above it, and the
 * settings pages beside both. Every edit made in a widget is handed to one of the project's edit
 * functions (SetHeaderField, SetSlideField, MoveSlides and others), and nothing here writes the
 * manifest. The project's changed signal reaches OnChanged, which refreshes the widgets for that
 * kind of change and restarts a short timer that rebuilds the preview. The preview plays a package
 * written by a background SaverBuildJob; a generation counter throws away builds overtaken by
 * newer ones. Building, trying, installing and exporting all share Build, which writes a package
 * and continues in a callback only when it succeeds.
 */
#include "ui/StudioWindow.h"

#include "core/Duplicates.h"
#include "core/MediaKinds.h"
#include "core/ProjectEdits.h"
#include "core/SaverBuild.h"
#include "flash/FlashModuleLoader.h"
#include "media/GstMediaPlayer.h"
#include "ui/EffectPreview.h"
#include "ui/EffectsPage.h"
#include "ui/FieldForm.h"
#include "ui/LivePreview.h"
#include "ui/SlideListModel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace tessaviro::studio {
namespace {

// The live preview plays at most this many bytes of slides from the current one on:
// the package it plays is written anew after edits, which must stay quick.
constexpr qint64 kPreviewBudget = 384LL * 1024 * 1024;

// A FieldValue holds either an int64_t or a QString; a number becomes a qint64 variant, any other
// value is read as a QString.
QVariant ToVariant(const FieldValue& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) {
        return QVariant(qint64(*number));
    }
    return QVariant(std::get<QString>(value));
}

// Only a QString variant stays text; any other type goes through toLongLong, so a check box's bool
// becomes 0 or 1.
FieldValue FromVariant(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    return int64_t(value.toLongLong());
}

// The project's field functions take names as UTF-8 std::string.
std::string Name(const QString& field) {
    return field.toStdString();
}

// The texts page's links, by their names in the package.
constexpr std::pair<const char*, const char*> kLinks[] = {
    {"WebLink", "Website"},
    {"F1link", "Link of the F1 key"},
    {"Exitlink", "Link opened at the end"},
    {"Bannerlink", "Link of the banner"},
};

// A settings page that scrolls when the window is shorter than the page.
QWidget* Scrolled(QWidget* page) {
    // The scroll area takes the page's parent; widgetResizable lets the page follow the viewport's
    // width, so it scrolls only when it is taller than the window.
    auto* scroll = new QScrollArea(page->parentWidget());
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    return scroll;
}

QLabel* PictureLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // The minimum size keeps an empty label visible as a frame.
    label->setMinimumSize(160, 90);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

void ShowPictureIn(QLabel* label, const QString& path, const QString& none) {
    // An empty path gives a null pixmap, so both cases show text: the `none` text for no file, the
    // file's name for a file that cannot be loaded. A loaded picture is scaled into 240 × 120
    // keeping its shape, e.g. 1920 × 1080 becomes 213 × 120.
    const QPixmap pixmap(path);
    if (path.isEmpty() || pixmap.isNull()) {
        label->setPixmap({});
        label->setText(path.isEmpty() ? none : QFileInfo(path).fileName());
    } else {
        label->setPixmap(pixmap.scaled(QSize(240, 120), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

} // namespace

StudioWindow::StudioWindow(const FlashModule* flash, QWidget* parent)
    : QMainWindow(parent), media_(std::make_unique<GstMediaPlayer>()) {
    // With a Flash module, its view is made with the directory named by TESSAVIRO_RUFFLE_DIR;
    // without one, a NoFlashView that carries the message explaining how to install it.
    flash_ = flash ? flash->MakeView(std::getenv("TESSAVIRO_RUFFLE_DIR"), SystemClock())
                   : std::make_unique<NoFlashView>(
                         "the Flash part is not installed; install the package tessaviro-flash");
    setWindowTitle(QStringLiteral("Tessaviro Studio"));
    // The window takes no drops itself: files come in through the storyboard's model, which emits
    // FilesDropped.
    setAcceptDrops(false);

    // The storyboard: thumbnails sharp at the screen's density.
    thumbnails_.SetBox({QSize(160, 90), devicePixelRatioF()});
    // The model and the window share the thumbnails_ loader, so its box set above applies to the
    // storyboard.
    slides_ = new SlideListModel(thumbnails_, this);
    storyboard_ = new QListView(this);
    storyboard_->setModel(slides_);
    storyboard_->setAccessibleName(tr("Slides"));
    storyboard_->setViewMode(QListView::IconMode);
    storyboard_->setFlow(QListView::LeftToRight);
    storyboard_->setWrapping(true);
    storyboard_->setResizeMode(QListView::Adjust);
    // Static: a drag inside the list reaches the model, which turns it into the
    // project's own (undoable) move.
    storyboard_->setMovement(QListView::Static);
    storyboard_->setIconSize(thumbnails_.Box().Logical);
    // Each cell is the thumbnail plus 16 px wide and the thumbnail plus two text lines plus 12 px
    // high, e.g. 176 × 136 with a 17 px line; uniform sizes spare the view from measuring each
    // item.
    storyboard_->setGridSize(thumbnails_.Box().Logical + QSize(16, fontMetrics().height() * 2 + 12));
    storyboard_->setUniformItemSizes(true);
    storyboard_->setTextElideMode(Qt::ElideMiddle);
    storyboard_->setWordWrap(true);
    storyboard_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Drops default to moving, but the model returns false from every drop, so the view never
    // deletes the dragged rows itself.
    storyboard_->setDragDropMode(QAbstractItemView::DragDrop);
    storyboard_->setDefaultDropAction(Qt::MoveAction);
    storyboard_->setDropIndicatorShown(true);
    // Tall enough for one row of thumbnails and its text.
    storyboard_->setMinimumHeight(thumbnails_.Box().Logical.height() + 60);

    // The preview.
    auto* middle = new QWidget(this);
    auto* middleLayout = new QVBoxLayout(middle);
    // The preview plays through the window's media player, Flash view and clock.
    preview_ = new LivePreview({*media_, *flash_, SystemClock()}, middle);
    preview_->setAccessibleName(tr("Live preview"));
    preview_->setMinimumSize(384, 216);
    middleLayout->addWidget(preview_, 1);
    auto* controls = new QHBoxLayout;
    canvasChoice_ = new QComboBox(middle);
    canvasChoice_->setAccessibleName(tr("Preview size"));
    canvasChoice_->addItem(tr("1920 × 1080"), FullHdCanvas);
    canvasChoice_->addItem(tr("1280 × 720"), HdCanvas);
    // Each item carries its size as data; this one carries an invalid QSize, which ExportVideo
    // replaces with the full HD size.
    canvasChoice_->addItem(tr("This screen's size"), QSize());
    previewNote_ = new QLabel(middle);
    previewNote_->setWordWrap(true);
    controls->addWidget(previewNote_, 1);
    controls->addWidget(new QLabel(tr("Size:"), middle));
    controls->addWidget(canvasChoice_);
    middleLayout->addLayout(controls);

    pages_ = new QTabWidget(this);
    pages_->setAccessibleName(tr("Settings"));
    // The slide page must stay the first tab: RefreshSlideForm enables and disables
    // pages_->widget(0).
    pages_->addTab(MakeSlidePage(), tr("S&lide"));
    pages_->addTab(MakeShowPages(), tr("S&how"));
    effects_ = new EffectsPage(this);
    pages_->addTab(effects_, tr("&Effects"));
    // Effects edits go into the project's undo history; with no project they are ignored.
    connect(effects_, &EffectsPage::EffectsEdited, this, [this](const std::vector<uint8_t>& allowed) {
        if (project_) {
            ReportStatus(SetEffects(*project_, allowed), tr("Effects"));
        }
    });
    connect(effects_, &EffectsPage::SpeedEdited, this, [this](int32_t speed) {
        if (project_) {
            ReportStatus(SetHeaderField(*project_, "EffectSpeed", int64_t(speed)), tr("Effect speed"));
        }
    });
    pages_->addTab(MakeMusicPage(), tr("&Music"));
    pages_->addTab(MakeTextsPage(), tr("&Texts"));

    // The saver playing above the storyboard, the settings beside both.
    auto* column = new QSplitter(Qt::Vertical, this);
    column->addWidget(middle);
    column->addWidget(storyboard_);
    // The preview gets three fifths of the column's height and the storyboard two; the column gets
    // three quarters of the width, the settings one.
    column->setStretchFactor(0, 3);
    column->setStretchFactor(1, 2);
    auto* split = new QSplitter(this);
    split->addWidget(column);
    split->addWidget(pages_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    setCentralWidget(split);

    MakeActions();
    MakeMenus();
    statusBar()->showMessage(
        tr("Add pictures to begin: drag them onto the slide list, or use Add Pictures."));

    // A single-shot 600 ms timer: PreviewSoon restarts it on each change, so a burst of edits
    // rebuilds the preview once, and only while a preview is wanted.
    previewRebuild_.setSingleShot(true);
    previewRebuild_.setInterval(600);
    connect(&previewRebuild_, &QTimer::timeout, this, [this] {
        if (previewWanted_) {
            PlayPreview();
        }
    });

    // The selection drives both the slide form and the pictures of the effect preview.
    connect(storyboard_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        RefreshSlideForm();
        RefreshEffectPictures();
    });
    connect(storyboard_, &QListView::doubleClicked, this, [this] { PlayPreview(); });
    // A drag inside the storyboard becomes the project's move; the model changes only when the
    // project's change reaches OnChanged.
    connect(slides_, &SlideListModel::MoveRequested, this, [this](const QList<int>& rows, int to) {
        if (project_) {
            MoveSlides(*project_, std::vector<int>(rows.begin(), rows.end()), to);
        }
    });
    connect(slides_, &SlideListModel::FilesDropped, this, &StudioWindow::AddPaths);
    // Only a positive count is reported; when it falls to zero the status bar is left as it is.
    connect(slides_, &SlideListModel::ProblemsChanged, this, [this] {
        const int bad = slides_->UnreadableCount();
        if (bad > 0) {
            statusBar()->showMessage(
                tr("%n picture(s) cannot be shown by the saver: they are crossed out in the slide list.",
                   nullptr, bad));
        }
    });
    // A second loader, separate from the storyboard's, makes the effect pictures at the effect
    // preview's own size.
    effectPictures_.SetBox({EffectPreview::DefaultSize, devicePixelRatioF()});
    connect(&effectPictures_, &ThumbnailLoader::ThumbnailsReady, this, &StudioWindow::TakeEffectPictures);
    // The index counts slides of the played package; firstRow adds back the rows left out of a
    // trimmed package, e.g. index 2 with firstRow 40 scrolls to row 42. Rows outside the list are
    // ignored.
    connect(preview_, &LivePreview::SlideShown, this, [this](int32_t index) {
        const int row = index + (preview_->property("firstRow").toInt());
        if (row >= 0 && row < slides_->rowCount()) {
            storyboard_->scrollTo(slides_->index(row));
        }
    });
    // activated fires only on the user's choice, not on setCurrentIndex.
    connect(canvasChoice_, &QComboBox::activated, this,
            [this] { preview_->SetCanvasSize(canvasChoice_->currentData().toSize()); });
    preview_->SetCanvasSize(FullHdCanvas);
    // Large enough for the preview and two rows of slides, never larger than the screen.
    resize(QSize(1280, 860).boundedTo(screen()->availableSize()));
}

StudioWindow::~StudioWindow() {
    // The preview is stopped before the window's members and children are destroyed.
    preview_->Stop();
}

// ---- actions and menus ------------------------------------------------------------

void StudioWindow::MakeActions() {
    // Each action belongs to the window and is added to it, so its shortcut works in the whole
    // window; the pointer is returned for the menus and the tool bar.
    auto make = [this](const QString& text, QKeySequence key, auto slot) {
        auto* action = new QAction(text, this);
        if (!key.isEmpty()) {
            action->setShortcut(key);
        }
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    auto* file = menuBar()->addMenu(tr("&File"));
    file->addAction(make(tr("&New Project"), QKeySequence::New, [this] { NewProject(); }));
    file->addAction(make(tr("&Open Project…"), QKeySequence::Open, [this] { OpenProjectDialog(); }));
    file->addAction(
        make(tr("Open &Saver…"), QKeySequence(tr("Ctrl+Shift+O")), [this] { OpenSaverDialog(); }));
    recentMenu_ = file->addMenu(tr("Open &Recent"));
    file->addSeparator();
    file->addAction(make(tr("&Save"), QKeySequence::Save, [this] { SaveProject(); }));
    file->addAction(make(tr("Save &As…"), QKeySequence(tr("Ctrl+Shift+S")), [this] { SaveProjectAs(); }));
    file->addSeparator();
    // The saver's commands, in the menu and on the tool bar.
    const QList<QAction*> output{
        make(tr("&Build Saver…"), QKeySequence(tr("Ctrl+B")), [this] { BuildSaverDialog(); }),
        make(tr("&Try It Full Screen"), QKeySequence(tr("F11")), [this] { TryFullScreen(); }),
        make(tr("&Install as Screen Saver…"), QKeySequence(tr("Ctrl+I")), [this] { InstallSaver(); }),
        make(tr("E&xport Video…"), QKeySequence(tr("Ctrl+E")), [this] { ExportVideo(); }),
    };
    file->addActions(output);
    file->addSeparator();
    file->addAction(make(tr("&Quit"), QKeySequence::Quit, [this] { close(); }));

    auto* edit = menuBar()->addMenu(tr("&Edit"));
    // Undo and redo act on the current project's stack; whether they are enabled is wired up in
    // SetProject.
    undo_ = make(tr("&Undo"), QKeySequence::Undo, [this] {
        if (project_) {
            project_->UndoStack().undo();
        }
    });
    redo_ = make(tr("&Redo"), QKeySequence::Redo, [this] {
        if (project_) {
            project_->UndoStack().redo();
        }
    });
    edit->addAction(undo_);
    edit->addAction(redo_);
    edit->addSeparator();
    // Delete reaches RemoveSelectedSlides, which removes slides only when the storyboard has the
    // focus or no widget does.
    edit->addAction(make(tr("&Remove Slides"), QKeySequence::Delete, [this] { RemoveSelectedSlides(); }));
    edit->addAction(
        make(tr("Select &All Slides"), QKeySequence::SelectAll, [this] { storyboard_->selectAll(); }));
    edit->addSeparator();
    edit->addAction(make(tr("Sort by &Name"), {}, [this] {
        if (project_) {
            SortSlides(*project_, SlideOrder::ByName);
        }
    }));
    edit->addAction(make(tr("Sort by &Date Taken"), {}, [this] {
        if (project_) {
            SortSlides(*project_, SlideOrder::ByDateTaken);
        }
    }));
    edit->addSeparator();
    edit->addAction(make(tr("Find &Missing Files…"), {}, [this] { FindMissingFiles(); }));
    edit->addAction(make(tr("Point Out D&uplicates"), {}, [this] { FindDuplicates(); }));

    auto* slides = menuBar()->addMenu(tr("&Slides"));
    auto* addFiles = make(tr("Add &Pictures, Clips or Movies…"), QKeySequence(tr("Ctrl+Shift+A")),
                          [this] { AddSlidesDialog(); });
    auto* addFolder =
        make(tr("Add a &Folder…"), QKeySequence(tr("Ctrl+Shift+F")), [this] { AddFolderDialog(); });
    slides->addAction(addFiles);
    slides->addAction(addFolder);

    auto* view = menuBar()->addMenu(tr("&Preview"));
    // Starts the preview when nothing plays, else pauses or resumes. PlayPreview only starts a
    // build, so on the first press Playing() is still false and the label stays Play until the
    // build's callback sets it.
    play_ = make(tr("&Play"), QKeySequence(tr("Ctrl+Space")), [this] {
        if (!preview_->Playing()) {
            PlayPreview();
        } else {
            preview_->SetPaused(!preview_->Paused());
        }
        play_->setText(preview_->Playing() && !preview_->Paused() ? tr("&Pause") : tr("&Play"));
    });
    // Does nothing when the preview is not playing.
    next_ = make(tr("&Next Slide"), QKeySequence(tr("Ctrl+Right")), [this] {
        if (preview_->Playing()) {
            preview_->Next();
        }
    });
    auto* stop = make(tr("&Stop"), QKeySequence(tr("Ctrl+.")), [this] { StopPreview(); });
    view->addAction(play_);
    view->addAction(next_);
    view->addAction(stop);

    auto* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(make(tr("&About Tessaviro Studio"), {}, [this] {
        QMessageBox::about(this, tr("About Tessaviro Studio"),
                           tr("<p><b>Tessaviro Studio</b> %1</p><p>Makes screen savers from your pictures, "
                              "clips, Flash movies and music. What plays in the window is what the saver "
                              "shows.</p>")
                               .arg(QStringLiteral(TESSAVIRO_VERSION)));
    }));

    auto* bar = addToolBar(tr("Main"));
    bar->setObjectName(QStringLiteral("main-toolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(addFiles);
    bar->addAction(addFolder);
    bar->addSeparator();
    bar->addAction(play_);
    bar->addAction(next_);
    bar->addSeparator();
    bar->addActions(output);
}

void StudioWindow::MakeMenus() {
    // The recent menu is rebuilt each time just before it opens.
    connect(recentMenu_, &QMenu::aboutToShow, this, &StudioWindow::UpdateRecentMenu);
}

void StudioWindow::UpdateRecentMenu() {
    recentMenu_->clear();
    const QStringList folders = recent_.List();
    for (int i = 0; i < folders.size(); ++i) {
        const QString folder = folders[i];
        // Numbered from 1 with & so the digit is the mnemonic; the folder is captured by value,
        // and the current project may be saved or kept first.
        recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(folder)),
                               this, [this, folder] {
                                   if (MayLeaveProject()) {
                                       OpenPath(folder);
                                   }
                               });
    }
    // A disabled entry keeps an empty menu from looking broken.
    if (folders.isEmpty()) {
        recentMenu_->addAction(tr("(none yet)"))->setEnabled(false);
    }
}

// ---- pages --------------------------------------------------------------------------

QWidget* StudioWindow::MakeSlidePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    slideFile_ = new QLabel(page);
    slideFile_->setWordWrap(true);
    layout->addWidget(slideFile_);
    slideForm_ = new FieldForm(kSlideRows, page);
    layout->addWidget(slideForm_);
    auto* maskLine = new QFormLayout;
    slideMask_ = new QComboBox(page);
    slideMask_->setAccessibleName(tr("Mask"));
    maskLine->addRow(tr("Mask:"), slideMask_);
    layout->addLayout(maskLine);
    auto* addMask = new QPushButton(tr("Add a Mask Picture…"), page);
    layout->addWidget(addMask, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(slideForm_, &FieldForm::Edited, this, [this](const QString& field, const QVariant& value) {
        if (project_) {
            // A slide edit applies to every selected row; the field's name also labels any error.
            ReportStatus(SetSlideField(*project_, SelectedRows(), Name(field), FromVariant(value)), field);
        }
    });
    connect(slideMask_, &QComboBox::activated, this, [this](int index) {
        if (project_) {
            // The combo's first entry is "No mask", so entry 0 stores MaskIndex -1 and entry 1
            // stores 0, the first mask.
            ReportStatus(SetSlideField(*project_, SelectedRows(), "MaskIndex", int64_t(index - 1)),
                         tr("Mask"));
        }
    });
    connect(addMask, &QPushButton::clicked, this, [this] {
        if (!project_) {
            return;
        }
        // Mask pictures are added to the project's list; they appear in the combo when OnChanged
        // refreshes the slide form.
        const QStringList files = QFileDialog::getOpenFileNames(this, tr("Add a Mask Picture"), QString(),
                                                                tr("Mask pictures (*.png *.gif *.bmp)"));
        if (!files.isEmpty()) {
            ReportStatus(AddMasks(*project_, files), tr("Mask"));
        }
    });
    return Scrolled(page);
}

QWidget* StudioWindow::MakeShowPages() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    showForm_ = new FieldForm(kShowRows, page);
    layout->addWidget(showForm_);
    auto* background = new QLabel(tr("<b>Background</b>"), page);
    layout->addWidget(background);
    backgroundForm_ = new FieldForm(kBackgroundRows, page);
    layout->addWidget(backgroundForm_);
    backgroundPicture_ = PictureLabel(page);
    layout->addWidget(backgroundPicture_);
    auto* pictureButtons = new QHBoxLayout;
    auto* choose = new QPushButton(tr("Background &Picture…"), page);
    auto* clear = new QPushButton(tr("No Picture"), page);
    pictureButtons->addWidget(choose);
    pictureButtons->addWidget(clear);
    pictureButtons->addStretch();
    layout->addLayout(pictureButtons);
    layout->addStretch();
    // The show form and the background form both write fields of the header.
    for (FieldForm* form : {showForm_, backgroundForm_}) {
        connect(form, &FieldForm::Edited, this, [this](const QString& field, const QVariant& value) {
            if (project_) {
                ReportStatus(SetHeaderField(*project_, Name(field), FromVariant(value)), field);
            }
        });
    }
    connect(choose, &QPushButton::clicked, this, [this] {
        if (!project_) {
            return;
        }
        // Only the slide filters naming a picture extension are kept, e.g. "*.jpeg" or "*.tif" but
        // not a movie's, and they are joined with spaces into one filter.
        const QString file = QFileDialog::getOpenFileName(
            this, tr("Background Picture"), QString(),
            tr("Pictures (%1)")
                .arg(SlideFileFilters()
                         .filter(QRegularExpression(QStringLiteral("^\\*\\.(jpe?g|png|gif|bmp|tiff?)$")))
                         .join(QLatin1Char(' '))));
        if (!file.isEmpty()) {
            ReportStatus(SetPicture(*project_, ProjectPicture::Background, file), tr("Background"));
        }
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        if (project_) {
            // Clearing goes through the project, like every other edit.
            ClearPicture(*project_, ProjectPicture::Background);
        }
    });
    return Scrolled(page);
}

QWidget* StudioWindow::MakeMusicPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    melodies_ = new QListWidget(page);
    melodies_->setAccessibleName(tr("Melodies"));
    melodies_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(melodies_, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add Music…"), page);
    auto* remove = new QPushButton(tr("&Remove"), page);
    auto* up = new QPushButton(tr("&Up"), page);
    auto* down = new QPushButton(tr("&Down"), page);
    for (QPushButton* b : {add, remove, up, down}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    musicForm_ = new FieldForm(kMusicRows, page);
    layout->addWidget(musicForm_);
    connect(musicForm_, &FieldForm::Edited, this, [this](const QString& field, const QVariant& value) {
        if (project_) {
            ReportStatus(SetHeaderField(*project_, Name(field), FromVariant(value)), field);
        }
    });
    // The selected melody rows in ascending order, shared by Remove, Up and Down.
    auto selected = [this] {
        std::vector<int> rows;
        for (const QModelIndex& i : melodies_->selectionModel()->selectedRows()) {
            rows.push_back(i.row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    connect(add, &QPushButton::clicked, this, [this] {
        if (!project_) {
            return;
        }
        const QStringList files =
            QFileDialog::getOpenFileNames(this, tr("Add Music"), QString(),
                                          tr("Music (%1)").arg(MelodyFileFilters().join(QLatin1Char(' '))));
        if (!files.isEmpty()) {
            // New music is inserted at the current count of melodies, that is at the end; only a
            // failure is reported.
            const auto result = AddMelodyFiles(*project_, int(project_->Content().melodies.size()), files);
            if (!result) {
                ReportStatus(result.status(), tr("Music"));
            }
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, selected] {
        if (project_) {
            RemoveMelodies(*project_, selected());
        }
    });
    connect(up, &QPushButton::clicked, this, [this, selected] {
        const std::vector<int> rows = selected();
        // Up needs a selection that does not start at the top; its target is the row before the
        // first selected, e.g. {2, 3} goes to 1.
        if (project_ && !rows.empty() && rows.front() > 0) {
            MoveMelodies(*project_, rows, rows.front() - 1);
        }
    });
    connect(down, &QPushButton::clicked, this, [this, selected] {
        const std::vector<int> rows = selected();
        if (project_ && !rows.empty()) {
            // Down's target is two past the last selected row, e.g. {2, 3} gives 5; the Down
            // button does not check against the end of the list.
            MoveMelodies(*project_, rows, rows.back() + 2);
        }
    });
    return page;
}

QWidget* StudioWindow::MakeTextsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    title_ = new QLineEdit(page);
    title_->setAccessibleName(tr("Title"));
    form->addRow(tr("T&itle:"), title_);
    about_ = new QPlainTextEdit(page);
    about_->setAccessibleName(tr("About text"));
    about_->setFixedHeight(90);
    about_->setTabChangesFocus(true);
    form->addRow(tr("About &text:"), about_);
    // One line edit for each entry of kLinks; the field's name is kept with its edit in links_ so
    // RefreshShowPages can fill them.
    for (const auto& [name, label] : kLinks) {
        auto* edit = new QLineEdit(page);
        edit->setAccessibleName(tr(label));
        edit->setPlaceholderText(QStringLiteral("https://"));
        form->addRow(tr(label) + QLatin1Char(':'), edit);
        links_.emplace_back(name, edit);
        // editingFinished also fires on Return or leaving the field without a change; isModified
        // keeps those from becoming edits, and clearing it first keeps a second signal from
        // repeating the edit.
        connect(edit, &QLineEdit::editingFinished, this, [this, name, edit] {
            if (project_ && edit->isModified()) {
                edit->setModified(false);
                ReportStatus(SetText(*project_, name, edit->text()), QString::fromLatin1(name));
            }
        });
    }
    layout->addLayout(form);
    connect(title_, &QLineEdit::editingFinished, this, [this] {
        if (project_ && title_->isModified()) {
            title_->setModified(false);
            ReportStatus(SetText(*project_, "Title", title_->text()), tr("Title"));
        }
    });
    // The about text is written when the focus leaves it: one edit, not one per key.
    about_->installEventFilter(this);

    // The label is taken by reference, so the member pointer named by the caller is set for
    // RefreshPictures.
    auto pictureRow = [this, page, layout](const QString& heading, QLabel*& label, ProjectPicture which) {
        layout->addWidget(new QLabel(heading, page));
        label = PictureLabel(page);
        layout->addWidget(label);
        auto* line = new QHBoxLayout;
        auto* choose = new QPushButton(tr("Choose…"), page);
        auto* clear = new QPushButton(tr("Make It from the First Slide"), page);
        choose->setAccessibleName(heading + tr(": choose"));
        clear->setAccessibleName(heading + tr(": from the first slide"));
        line->addWidget(choose);
        line->addWidget(clear);
        line->addStretch();
        layout->addLayout(line);
        // The dialog opens even with no project; the choice is used only if a project exists.
        connect(choose, &QPushButton::clicked, this, [this, which, heading] {
            const QString file = QFileDialog::getOpenFileName(
                this, heading, QString(), tr("Pictures (*.bmp *.png *.jpg *.jpeg *.gif)"));
            if (project_ && !file.isEmpty()) {
                ReportStatus(SetPicture(*project_, which, file), heading);
            }
        });
        // The clear button removes the chosen picture; RefreshPictures then shows "Made from the
        // first slide" for it.
        connect(clear, &QPushButton::clicked, this, [this, which] {
            if (project_) {
                ClearPicture(*project_, which);
            }
        });
    };
    pictureRow(tr("<b>Banner</b> (the top of the settings dialog)"), bannerPicture_, ProjectPicture::Banner);
    pictureRow(tr("<b>Preview picture</b> (the small preview of the screen-saver settings)"), previewPicture_,
               ProjectPicture::Preview);
    layout->addWidget(new QLabel(tr("<b>The saver's settings dialog</b>"), page));
    dialogForm_ = new FieldForm(kDialogRows, page);
    layout->addWidget(dialogForm_);
    layout->addStretch();
    connect(dialogForm_, &FieldForm::Edited, this, [this](const QString& field, const QVariant& value) {
        if (project_) {
            ReportStatus(SetHeaderField(*project_, Name(field), FromVariant(value)), field);
        }
    });
    return Scrolled(page);
}

bool StudioWindow::eventFilter(QObject* watched, QEvent* event) {
    // On leaving the about text with a change, the whole text is written as one edit; the base
    // filter's result is returned, so the focus event still reaches the editor.
    if (watched == about_ && event->type() == QEvent::FocusOut && project_ &&
        about_->document()->isModified()) {
        about_->document()->setModified(false);
        ReportStatus(SetText(*project_, "AboutText", about_->toPlainText()), tr("About text"));
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- the project ----------------------------------------------------------------------

void StudioWindow::Start(const std::optional<QString>& file) {
    // A file that opens is all; otherwise recovery is offered and, if that leaves no project, a
    // new one is made.
    if (file && OpenPath(*file)) {
        return;
    }
    OfferRecovery();
    if (!project_) {
        NewProject();
    }
}

void StudioWindow::OfferRecovery() {
    // Each unsaved working folder is asked about in turn. Yes opens it with its changes and stops
    // at the first success; a failure is reported and the next folder follows; Discard deletes the
    // folder; Ignore leaves it on disk.
    const QStringList folders = RecoverableWorkingFolders(Project::UnsavedRoot());
    for (const QString& folder : folders) {
        const auto answer = QMessageBox::question(
            this, tr("Recover Unsaved Work"),
            tr("Tessaviro Studio ended last time with a project that was not saved (%1).\n\nRecover it?")
                .arg(QFileInfo(folder).fileName()),
            QMessageBox::Yes | QMessageBox::Discard | QMessageBox::Ignore, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            auto project = Project::Open(folder, true);
            if (project) {
                SetProject(std::move(*project));
                return;
            }
            ReportStatus(project.status(), tr("Recovery"));
        } else if (answer == QMessageBox::Discard) {
            QDir(folder).removeRecursively();
        }
    }
}

bool StudioWindow::OpenPath(const QString& path) {
    const QFileInfo info(path);
    // A folder or the manifest file inside one is a project; any other file is opened as a saver
    // to import.
    const bool isProject = info.isDir() || info.fileName() == Project::ManifestFileName();
    // A placeholder failure; both branches replace it.
    Result<std::unique_ptr<Project>> project = Fail("");
    if (isProject) {
        const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        bool recover = false;
        // Only when the project has a newer autosave: Yes opens those changes, No deletes the
        // autosave first so it is not offered again.
        if (HasNewerAutosave(folder)) {
            recover = QMessageBox::question(this, tr("Recover Changes"),
                                            tr("This project has changes from a session that did not end "
                                               "well. Open them (Yes) or the project as last saved (No)?")) ==
                      QMessageBox::Yes;
            if (!recover) {
                DiscardAutosave(folder);
            }
        }
        project = Project::Open(folder, recover);
    } else {
        // The wait cursor covers the synchronous reading of the saver.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        project = Project::OpenSaver(info.absoluteFilePath());
        QApplication::restoreOverrideCursor();
    }
    if (!project) {
        QMessageBox::warning(
            this, tr("Cannot Open"),
            tr("%1 cannot be opened:\n\n%2")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(project.error().Text())));
        return false;
    }
    SetProject(std::move(*project));
    // An unsaved working folder, as made from an opened saver, stays out of the recent list.
    if (!project_->IsUnsaved()) {
        recent_.Add(project_->Folder());
    }
    const std::vector<MissingFile> missing = project_->Missing();
    // After opening, missing files are counted and the user may go straight to finding them; the
    // first one is named.
    if (!missing.empty() &&
        QMessageBox::question(
            this, tr("Missing Files"),
            tr("%n file(s) of this project are not where the project says (moved or deleted?): "
               "the first is %1.\n\nFind them now?",
               nullptr, int(missing.size()))
                .arg(QDir::toNativeSeparators(missing.front().path))) == QMessageBox::Yes) {
        FindMissingFiles();
    }
    return true;
}

void StudioWindow::SetProject(std::unique_ptr<Project> project) {
    // The preview and the old project's thumbnail requests stop before the switch, and the
    // autosave is destroyed while the project it was made for still exists.
    StopPreview();
    thumbnails_.CancelAll();
    autosave_.reset();
    // An unsaved, unchanged, empty working folder of the old project is deleted rather than left
    // for recovery.
    if (project_ && project_->IsUnsaved() && !project_->IsModified() && project_->Content().slides.empty()) {
        // An empty working folder nobody will come back to.
        project_->DiscardUnsaved();
    }
    project_ = std::move(project);
    autosave_ = std::make_unique<Autosave>(*project_);
    // Connections go to the new project; those to the old one end when it is destroyed on
    // reassignment.
    connect(project_.get(), &Project::changed, this, &StudioWindow::OnChanged);
    connect(project_.get(), &Project::modifiedChanged, this, &StudioWindow::UpdateTitle);
    connect(project_.get(), &Project::folderChanged, this, &StudioWindow::UpdateTitle);
    connect(&project_->UndoStack(), &QUndoStack::canUndoChanged, undo_, &QAction::setEnabled);
    connect(&project_->UndoStack(), &QUndoStack::canRedoChanged, redo_, &QAction::setEnabled);
    connect(&project_->UndoStack(), &QUndoStack::undoTextChanged, this, [this](const QString& text) {
        undo_->setText(text.isEmpty() ? tr("&Undo") : tr("&Undo %1").arg(text));
    });
    connect(&project_->UndoStack(), &QUndoStack::redoTextChanged, this, [this](const QString& text) {
        redo_->setText(text.isEmpty() ? tr("&Redo") : tr("&Redo %1").arg(text));
    });
    // The stack's can-undo signals fire only on a change, so both actions start disabled.
    undo_->setEnabled(false);
    redo_->setEnabled(false);
    // A change of everything with the slide list marked changed, so OnChanged fills every page for
    // the new project.
    OnChanged(ProjectChange{ProjectChange::Everything, true, {}});
    // The first slide is made current so the slide form and the effect preview have a slide.
    if (!project_->Content().slides.empty()) {
        storyboard_->setCurrentIndex(slides_->index(0));
    }
    UpdateTitle();
}

void StudioWindow::UpdateTitle() {
    if (!project_) {
        setWindowTitle(QStringLiteral("Tessaviro Studio"));
        return;
    }
    // The [*] placeholder shows the modified mark that setWindowModified turns on.
    setWindowTitle(QStringLiteral("%1[*] — Tessaviro Studio").arg(project_->Name()));
    setWindowModified(project_->IsModified());
}

bool StudioWindow::MayLeaveProject() {
    if (!project_ || !project_->IsModified()) {
        return true;
    }
    const auto answer = QMessageBox::question(
        this, tr("Save Changes?"), tr("Save the changes to “%1” first?").arg(project_->Name()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // Cancel keeps the project and stops whatever wanted to leave it.
    if (answer == QMessageBox::Cancel) {
        return false;
    }
    if (answer == QMessageBox::Save) {
        // Saving may turn into Save As; cancelling that dialog returns false, so the project is
        // not left.
        return SaveProject();
    }
    // Discarding deletes an unsaved working folder, or only the autosave of a saved project, whose
    // saved files stay.
    if (project_->IsUnsaved()) {
        project_->DiscardUnsaved();
    } else {
        DiscardAutosave(project_->Folder());
    }
    return true;
}

void StudioWindow::NewProject() {
    if (!MayLeaveProject()) {
        return;
    }
    auto project = Project::CreateUnsaved();
    if (!project) {
        ReportStatus(project.status(), tr("New project"));
        return;
    }
    SetProject(std::move(*project));
}

void StudioWindow::OpenProjectDialog() {
    if (!MayLeaveProject()) {
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Open Project"));
    if (!folder.isEmpty()) {
        OpenPath(folder);
    }
}

void StudioWindow::OpenSaverDialog() {
    if (!MayLeaveProject()) {
        return;
    }
    const QString file = QFileDialog::getOpenFileName(this, tr("Open Saver"), QString(),
                                                      tr("Screen savers (*.scr);;All files (*)"));
    if (!file.isEmpty()) {
        OpenPath(file);
    }
}

bool StudioWindow::SaveProject() {
    if (!project_) {
        return false;
    }
    // A project never saved has no folder of its own yet, so it goes through Save As.
    if (project_->IsUnsaved()) {
        return SaveProjectAs();
    }
    const Status saved = project_->Save();
    ReportStatus(saved, tr("Save"));
    if (saved) {
        statusBar()->showMessage(tr("Saved to %1").arg(QDir::toNativeSeparators(project_->Folder())), 5000);
    }
    return saved.ok();
}

bool StudioWindow::SaveProjectAs() {
    if (!project_) {
        return false;
    }
    // A save dialog picks the name of a new folder: any name is allowed, only folders are listed,
    // and the project's name is offered.
    QFileDialog dialog(this, tr("Save Project As: a new folder"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.selectFile(project_->Name());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    const Status saved = project_->SaveAs(dialog.selectedFiles().first());
    ReportStatus(saved, tr("Save as"));
    // On success the new folder joins the recent list and the title shows the new name.
    if (saved) {
        recent_.Add(project_->Folder());
        UpdateTitle();
    }
    return saved.ok();
}

void StudioWindow::closeEvent(QCloseEvent* event) {
    if (!MayLeaveProject()) {
        event->ignore();
        return;
    }
    StopPreview();
    // After MayLeaveProject, an unsaved project with no changes still has its working folder
    // deleted.
    if (project_ && project_->IsUnsaved() && !project_->IsModified()) {
        project_->DiscardUnsaved();
    }
    event->accept();
}

void StudioWindow::ReportStatus(const Status& status, const QString& what) {
    // Only a failure is shown, prefixed with what was being done.
    if (!status) {
        QMessageBox::warning(this, tr("Tessaviro Studio"),
                             what + QStringLiteral(": ") + QString::fromStdString(status.error().Text()));
    }
}

// ---- slides -----------------------------------------------------------------------------

std::vector<int> StudioWindow::SelectedRows() const {
    std::vector<int> rows;
    // In this single-column list each selected row gives one index; rows are sorted ascending.
    for (const QModelIndex& index : storyboard_->selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void StudioWindow::AddSlidesDialog() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Add Pictures, Clips or Movies"), QString(),
        tr("Slides (%1);;All files (*)").arg(SlideFileFilters().join(QLatin1Char(' '))));
    if (!files.isEmpty()) {
        const std::vector<int> rows = SelectedRows();
        // New slides go after the last selected slide, or at the end with no selection.
        AddPaths(files, rows.empty() ? slides_->rowCount() : rows.back() + 1);
    }
}

void StudioWindow::AddFolderDialog() {
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Add a Folder of Pictures"));
    if (!folder.isEmpty()) {
        // A whole folder is always added at the end.
        AddPaths({folder}, slides_->rowCount());
    }
}

void StudioWindow::AddPaths(const QStringList& paths, int at) {
    if (!project_) {
        return;
    }
    // Files are brought into the project on a worker, with progress: a folder of
    // hundreds of photos may be a copy of gigabytes.
    ImportPlan plan = PlanImport(paths, ImportRole::Slides);
    // The skipped files are copied because the plan is moved into the job.
    std::vector<SkippedFile> skipped = plan.skipped;
    // With nothing importable, the first reason is shown, or a general note when no file was even
    // skipped.
    if (plan.files.isEmpty()) {
        QMessageBox::information(this, tr("Nothing to Add"),
                                 skipped.empty()
                                     ? tr("There is nothing the saver can show there.")
                                     : tr("None of these can be a slide: %1").arg(skipped.front().reason));
        return;
    }
    // The job and the dialog belong to the window; the dialog appears after 400 ms and shows a
    // busy bar until the first progress sets its maximum.
    auto* job = new FileImportJob(project_->Folder(), std::move(plan), this);
    auto* progress = new QProgressDialog(tr("Adding slides…"), tr("Cancel"), 0, 0, this);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(400);
    connect(job, &FileImportJob::progress, progress, [progress](int done, int total) {
        progress->setMaximum(total);
        progress->setValue(done);
    });
    connect(progress, &QProgressDialog::canceled, job, &FileImportJob::Cancel);
    // The raw pointer lets the callback tell whether the project changed while files were copied;
    // mutable lets it add to its copy of skipped.
    Project* project = project_.get();
    connect(job, &FileImportJob::finished, this, [this, job, progress, at, project, skipped]() mutable {
        progress->deleteLater();
        job->deleteLater();
        // A result for a project no longer open is dropped.
        if (project != project_.get()) {
            return;
        }
        const ImportResult& result = job->Result();
        if (result.cancelled) {
            return;
        }
        QStringList files;
        for (const ImportedFile& file : result.files) {
            files << file.relative;
        }
        skipped.insert(skipped.end(), result.skipped.begin(), result.skipped.end());
        if (!files.isEmpty()) {
            // The relative paths are inserted at `at`, duplicates are checked quietly, and the
            // first new slide becomes current, clamped to the last row.
            ReportStatus(AddSlides(*project_, at, files), tr("Add slides"));
            FindDuplicates(true);
            storyboard_->setCurrentIndex(slides_->index(std::min(at, slides_->rowCount() - 1)));
        }
        if (!skipped.empty()) {
            QStringList lines;
            // At most 12 files are listed, e.g. 15 skipped give 12 lines and "…and 3 more".
            for (size_t i = 0; i < skipped.size() && i < 12; ++i) {
                lines << QFileInfo(skipped[i].path).fileName() + QStringLiteral(": ") + skipped[i].reason;
            }
            if (skipped.size() > 12) {
                lines << tr("…and %n more", nullptr, int(skipped.size() - 12));
            }
            QMessageBox::information(this, tr("Some Files Were Left Out"), lines.join(QLatin1Char('\n')));
        }
    });
    job->Start();
}

void StudioWindow::RemoveSelectedSlides() {
    // Delete removes slides only when the storyboard has the focus, or when no widget has it and
    // slides are selected.
    if (project_ && storyboard_->hasFocus()) {
        RemoveSlides(*project_, SelectedRows());
    } else if (project_ && !SelectedRows().empty() && focusWidget() == nullptr) {
        RemoveSlides(*project_, SelectedRows());
    }
}

void StudioWindow::FindMissingFiles() {
    if (!project_) {
        return;
    }
    const std::vector<MissingFile> missing = project_->Missing();
    if (missing.empty()) {
        QMessageBox::information(this, tr("Find Missing Files"), tr("Every file of the project is there."));
        return;
    }
    for (const MissingFile& m : missing) {
        // A file found on disk by now is skipped; cancelling any dialog ends the whole search.
        if (!QFileInfo::exists(project_->AbsolutePath(m.path))) {
            const QString found = QFileDialog::getOpenFileName(
                this, tr("Where is %1 (%2)?").arg(QFileInfo(m.path).fileName(), m.item.Name()));
            if (found.isEmpty()) {
                return;
            }
            // Each relocation is the project's and is reported under the item's name.
            ReportStatus(project_->Relocate(m.item, found), m.item.Name());
        }
    }
}

void StudioWindow::FindDuplicates(bool quiet) {
    if (!project_) {
        return;
    }
    // Paths are listed in slide order, so indices in the result are storyboard rows.
    QStringList paths;
    for (const ManifestItem& slide : project_->Content().slides) {
        paths << project_->AbsolutePath(slide.file);
    }
    auto* watcher = new QFutureWatcher<std::vector<DuplicateGroup>>(this);
    Project* project = project_.get();
    // The watcher deletes itself on finishing; a result for another project is dropped.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, project, quiet] {
        watcher->deleteLater();
        if (project != project_.get()) {
            return;
        }
        std::set<int> duplicates;
        for (const DuplicateGroup& group : watcher->result()) {
            // Every member of a group except its first is marked, e.g. group {3, 7, 9} marks rows
            // 7 and 9.
            duplicates.insert(group.begin() + 1, group.end());
        }
        // Only the Duplicate flag of the current entries changes, so SetSlides announces just the
        // rows whose mark changed.
        std::vector<SlideEntry> entries = slides_->Slides();
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].Duplicate = duplicates.contains(int(i));
        }
        slides_->SetSlides(std::move(entries));
        // After adding slides the check stays silent unless it finds repeats.
        if (quiet && duplicates.empty()) {
            return;
        }
        statusBar()->showMessage(duplicates.empty()
                                     ? tr("No slide repeats another.")
                                     : tr("%n slide(s) repeat an earlier one: they are marked “duplicate”.",
                                          nullptr, int(duplicates.size())));
    });
    watcher->setFuture(FindDuplicatesInBackground(paths));
}

// ---- showing the project ---------------------------------------------------------------

void StudioWindow::OnChanged(const ProjectChange& change) {
    // Each kind of change refreshes only its widgets; melodies also touch the show pages, whose
    // music form reads header fields.
    if (change.Touches(ProjectChange::Slides) || change.Touches(ProjectChange::Masks)) {
        RefreshSlides();
        RefreshSlideForm();
    }
    if (change.Touches(ProjectChange::Show) || change.Touches(ProjectChange::Texts) ||
        change.Touches(ProjectChange::Melodies)) {
        RefreshShowPages();
    }
    if (change.Touches(ProjectChange::Melodies)) {
        RefreshMelodies();
    }
    if (change.Touches(ProjectChange::Pictures)) {
        RefreshPictures();
    }
    // The effect pictures follow the slides only when the list of slides changed.
    if (change.slideListChanged) {
        RefreshEffectPictures();
    }
    UpdateTitle();
    // Every change restarts the rebuild timer while a preview is wanted.
    PreviewSoon();
}

void StudioWindow::RefreshSlides() {
    std::vector<SlideEntry> entries;
    const Manifest& m = project_->Content();
    entries.reserve(m.slides.size());
    const std::vector<SlideEntry>& old = slides_->Slides();
    for (size_t i = 0; i < m.slides.size(); ++i) {
        SlideEntry e;
        // Entries are rebuilt from the manifest; existence is checked on disk at each refresh.
        e.Path = project_->AbsolutePath(m.slides[i].file);
        const auto caption = SlideField(m.slides[i], "Caption");
        e.Caption = caption ? std::get<QString>(*caption) : QString();
        e.Missing = !QFileInfo::exists(e.Path);
        // A duplicate mark carries over only when the same row still shows the same path; other
        // rows wait for the next FindDuplicates.
        e.Duplicate = i < old.size() && old[i].Path == e.Path && old[i].Duplicate;
        entries.push_back(std::move(e));
    }
    slides_->SetSlides(std::move(entries));
    // The start hint is cleared once slides exist, matched by the prefix of its translated text.
    if (slides_->rowCount() > 0 && statusBar()->currentMessage().startsWith(tr("Add pictures to begin"))) {
        statusBar()->clearMessage();
    }
}

void StudioWindow::RefreshSlideForm() {
    if (!project_) {
        return;
    }
    const std::vector<int> rows = SelectedRows();
    const Manifest& m = project_->Content();
    std::vector<const ManifestItem*> slides;
    for (int row : rows) {
        // Selected rows beyond the manifest's slides are skipped.
        if (row >= 0 && row < int(m.slides.size())) {
            slides.push_back(&m.slides[size_t(row)]);
        }
    }
    // The slide page is disabled with no slide selected.
    pages_->widget(0)->setEnabled(!slides.empty());
    if (slides.empty()) {
        slideFile_->setText(tr("Select a slide to set its caption, time and sizing."));
        return;
    }
    slideFile_->setText(
        slides.size() == 1
            ? QStringLiteral("<b>%1</b>").arg(QFileInfo(slides.front()->file).fileName().toHtmlEscaped())
            : tr("<b>%n slides</b>: a change applies to all of them.", nullptr, int(slides.size())));
    // A field shows a value only when every selected slide has it and all agree, e.g. captions "a"
    // and "a" give "a", "a" and "b" give none.
    slideForm_->Load([&slides](std::string_view field) -> std::optional<QVariant> {
        std::optional<QVariant> common;
        for (const ManifestItem* slide : slides) {
            const auto value = SlideField(*slide, field);
            if (!value) {
                return std::nullopt;
            }
            const QVariant v = ToVariant(*value);
            if (common && *common != v) {
                return std::nullopt;
            }
            common = v;
        }
        return common;
    });
    slideMask_->clear();
    slideMask_->addItem(tr("No mask"));
    for (const ManifestMask& mask : m.masks) {
        slideMask_->addItem(QFileInfo(mask.file).fileName());
    }
    std::set<int32_t> masks;
    for (const ManifestItem* slide : slides) {
        masks.insert(slide->record.MaskIndex);
    }
    // One shared mask selects its entry, its index plus 1 clamped to the list, e.g. -1 selects "No
    // mask"; differing masks leave the combo blank.
    slideMask_->setCurrentIndex(masks.size() == 1 ? std::clamp(*masks.begin() + 1, 0, slideMask_->count() - 1)
                                                  : -1);
}

void StudioWindow::RefreshShowPages() {
    if (!project_) {
        return;
    }
    const Manifest& m = project_->Content();
    // One accessor serves all four forms; a field the header lacks yields no value.
    const auto header = [&m](std::string_view field) -> std::optional<QVariant> {
        const auto value = HeaderField(m, field);
        return value ? std::optional<QVariant>(ToVariant(*value)) : std::nullopt;
    };
    showForm_->Load(header);
    backgroundForm_->Load(header);
    musicForm_->Load(header);
    dialogForm_->Load(header);
    effects_->Load(m.extra.Effect, m.header.EffectSpeed);
    const auto text = [&m](std::string_view name) {
        const auto value = Text(m, name);
        return value ? *value : QString();
    };
    title_->setText(text("Title"));
    title_->setModified(false);
    // The about text is not overwritten while it is being typed in.
    if (!about_->hasFocus()) {
        about_->setPlainText(text("AboutText"));
        about_->document()->setModified(false);
    }
    for (const auto& [name, edit] : links_) {
        edit->setText(text(name));
        edit->setModified(false);
    }
}

void StudioWindow::RefreshMelodies() {
    melodies_->clear();
    for (const ManifestItem& melody : project_->Content().melodies) {
        auto* item = new QListWidgetItem(QFileInfo(melody.file).fileName(), melodies_);
        item->setToolTip(project_->AbsolutePath(melody.file));
    }
}

void StudioWindow::RefreshPictures() {
    const Manifest& m = project_->Content();
    const auto path = [this](const QString& file) {
        return file.isEmpty() ? QString() : project_->AbsolutePath(file);
    };
    ShowPictureIn(backgroundPicture_, path(m.background), tr("No background picture"));
    ShowPictureIn(bannerPicture_, path(m.banner), tr("Made from the first slide"));
    ShowPictureIn(previewPicture_, path(m.preview), tr("Made from the first slide"));
}

void StudioWindow::RefreshEffectPictures() {
    // The effect preview plays between the selected slide and the one after it: the
    // author's own pictures, made at the preview's size off the main thread.
    const int rows = slides_->rowCount();
    if (rows == 0) {
        return;
    }
    const std::vector<int> selected = SelectedRows();
    const int from = selected.empty() ? 0 : selected.front();
    // The picture after the selected one, wrapping round, e.g. with 5 rows and row 4 selected the
    // effect goes from 4 to 0; one row plays into itself.
    const int to = rows > 1 ? (from + 1) % rows : from;
    // Older requests are cancelled and old images cleared so pictures of two selections are never
    // mixed; the ids match replies to requests.
    effectPictures_.CancelAll();
    effectFromImage_ = {};
    effectToImage_ = {};
    effectFrom_ = effectPictures_.Request(slides_->Slides()[size_t(from)].Path);
    effectTo_ = effectPictures_.Request(slides_->Slides()[size_t(to)].Path);
}

void StudioWindow::TakeEffectPictures(const QList<ReadyThumbnail>& batch) {
    for (const ReadyThumbnail& ready : batch) {
        if (ready.Id == effectFrom_) {
            effectFromImage_ = ready.Thumb.Image;
        }
        if (ready.Id == effectTo_) {
            effectToImage_ = ready.Thumb.Image;
        }
    }
    // Both pictures must have arrived, in one batch or two, before the effects page gets them.
    if (!effectFromImage_.isNull() && !effectToImage_.isNull()) {
        effects_->SetPictures(effectFromImage_, effectToImage_);
    }
}

// ---- the live preview ---------------------------------------------------------------------

void StudioWindow::PreviewSoon() {
    // The timer runs only while a preview is wanted.
    if (previewWanted_) {
        previewRebuild_.start();
    }
}

void StudioWindow::StopPreview() {
    previewWanted_ = false;
    previewRebuild_.stop();
    // A new generation makes any build still running finish into nothing.
    ++previewGeneration_;
    preview_->Stop();
    play_->setText(tr("&Play"));
}

void StudioWindow::PlayPreview() {
    // Without slides there is nothing to play and nothing is wanted.
    if (!project_ || project_->Content().slides.empty()) {
        statusBar()->showMessage(tr("Add slides first: the preview plays them."), 4000);
        return;
    }
    previewWanted_ = true;
    const std::vector<int> selected = SelectedRows();
    const int current = selected.empty() ? 0 : selected.front();
    // The package the preview plays holds the slides from the current one on, as many
    // as the budget allows (all of them for most savers), so it is written quickly.
    Manifest manifest = project_->Content();
    std::vector<qint64> sizes;
    qint64 total = 0;
    // The size on disk of each slide, summed to compare with the budget.
    for (const ManifestItem& slide : manifest.slides) {
        sizes.push_back(QFileInfo(project_->AbsolutePath(slide.file)).size());
        total += sizes.back();
    }
    int first = 0;
    int fromSlide = current;
    previewNote_->clear();
    // Under the budget the whole list is played, starting at the current slide through fromSlide.
    if (total > kPreviewBudget) {
        // A large saver: the slides from the current one on, as many as the budget holds.
        int last = current;
        // The current slide is always taken, then slides while they fit: with 200 MiB each and
        // current 0, slide 0 gives 200, slide 1 would give 400 > 384, so only slide 0 plays.
        for (qint64 bytes = 0;
             last < int(sizes.size()) && (last == current || bytes + sizes[size_t(last)] <= kPreviewBudget);
             ++last) {
            bytes += sizes[size_t(last)];
        }
        // The package holds [current, last); firstRow maps its slides back to rows, and it starts
        // at its own slide 0. The note counts from 1, so current 0 and last 1 read "slides 1 to
        // 1".
        manifest.slides.assign(manifest.slides.begin() + current, manifest.slides.begin() + last);
        first = current;
        fromSlide = 0;
        previewNote_->setText(tr("The preview plays slides %1 to %2.").arg(current + 1).arg(last));
    }
    // Read back by the SlideShown handler in the constructor.
    preview_->setProperty("firstRow", first);
    const int generation = ++previewGeneration_;
    // Each generation writes its own file, so overlapping builds never share one.
    const QString file = work_.filePath(QStringLiteral("preview-%1.package").arg(generation));
    // The preview's package is built bare, the same option TryFullScreen and ExportVideo pass.
    auto* job = new SaverBuildJob(std::move(manifest), project_->Folder(), {file, true, {}}, this);
    connect(job, &SaverBuildJob::finished, this,
            [this, job, file, generation, fromSlide](bool ok, const QString& error) {
                job->deleteLater();
                // A build overtaken by a newer one or by StopPreview is deleted unplayed.
                if (generation != previewGeneration_) {
                    QFile::remove(file);
                    return;
                }
                if (!ok) {
                    previewNote_->setText(tr("The preview cannot play: %1").arg(error));
                    return;
                }
                const Status played = preview_->Play(file, fromSlide);
                // The show has read what it needs, or keeps the file open; the name can go.
                QFile::remove(file);
                if (!played) {
                    previewNote_->setText(
                        tr("The preview cannot play: %1").arg(QString::fromStdString(played.error().Text())));
                }
                // The label changes only once playing has really begun.
                play_->setText(preview_->Playing() && !preview_->Paused() ? tr("&Pause") : tr("&Play"));
            });
    job->Start();
}

// ---- the saver -----------------------------------------------------------------------------

namespace {

QString SaverFileName(const QString& name) {
    QString base = name;
    // Each run of characters other than word characters, spaces, dots and hyphens becomes one
    // hyphen, e.g. "My Show: 2!" gives "My Show- 2-.scr"; an empty result gives "saver.scr".
    base.replace(QRegularExpression(QStringLiteral("[^\\w .-]+")), QStringLiteral("-"));
    base = base.trimmed();
    return (base.isEmpty() ? QStringLiteral("saver") : base) + QStringLiteral(".scr");
}

} // namespace

bool StudioWindow::ConfirmUnreadable() {
    // With no unreadable pictures nothing is asked; otherwise only Yes goes on.
    const int bad = slides_->UnreadableCount();
    if (bad == 0) {
        return true;
    }
    return QMessageBox::question(
               this, tr("Pictures the Saver Cannot Show"),
               tr("%n picture(s) cannot be shown by the saver (crossed out in the slide list); "
                  "the saver will skip them. Go on?",
                  nullptr, bad)) == QMessageBox::Yes;
}

void StudioWindow::Build(const QString& output, bool bare, std::function<void()> done, bool quiet) {
    // A modal progress dialog follows the job and can cancel it; it shows a busy bar until the
    // first progress sets its maximum.
    auto* job = new SaverBuildJob(project_->Content(), project_->Folder(), {output, bare, {}}, this);
    auto* progress = new QProgressDialog(tr("Building the saver…"), tr("Cancel"), 0, 0, this);
    progress->setWindowModality(Qt::WindowModal);
    // A quiet build shows its dialog only after 1.5 s, so a short try runs without one.
    progress->setMinimumDuration(quiet ? 1500 : 300);
    connect(job, &SaverBuildJob::progress, progress,
            [progress](int doneCount, int total, const QString& item) {
                progress->setMaximum(total);
                progress->setValue(doneCount);
                progress->setLabelText(tr("Building the saver: %1").arg(item));
            });
    connect(progress, &QProgressDialog::canceled, job, &SaverBuildJob::Cancel);
    connect(job, &SaverBuildJob::finished, this,
            [this, job, progress, done = std::move(done)](bool ok, const QString& error) {
                progress->deleteLater();
                job->deleteLater();
                if (!ok) {
                    if (!error.isEmpty()) {
                        QMessageBox::warning(this, tr("The Saver Was Not Built"), error);
                    }
                    return;
                }
                done();
            });
    job->Start();
}

void StudioWindow::BuildSaverDialog() {
    if (!project_ || !ConfirmUnreadable()) {
        return;
    }
    // Building needs the player program beside the studio.
    if (DefaultPlayerPath().isEmpty()) {
        QMessageBox::warning(this, tr("Build Saver"),
                             tr("The player program tessaviro is not installed beside the studio."));
        return;
    }
    // The dialog offers a file in the home folder named after the project.
    const QString output = QFileDialog::getSaveFileName(
        this, tr("Build Saver"), QDir::home().filePath(SaverFileName(project_->Name())),
        tr("Screen savers (*.scr)"));
    if (output.isEmpty()) {
        return;
    }
    Build(output, false, [this, output] {
        statusBar()->showMessage(tr("The saver is ready: %1").arg(QDir::toNativeSeparators(output)), 8000);
    });
}

void StudioWindow::TryFullScreen() {
    if (!project_ || project_->Content().slides.empty()) {
        return;
    }
    const QString player = DefaultPlayerPath();
    // The package to try lives in the work folder and is rebuilt bare at each try.
    const QString file = work_.filePath(QStringLiteral("try.package"));
    Build(
        file, true,
        [this, player, file] {
            // The real saver, full screen; any input ends it, as it will on the desktop.
            if (!QProcess::startDetached(player, {QStringLiteral("--package"), file, QStringLiteral("/s")})) {
                QMessageBox::warning(this, tr("Try It Full Screen"), tr("The player could not be started."));
            }
        },
        true);
}

void StudioWindow::InstallSaver() {
    if (!project_ || project_->Content().slides.empty() || !ConfirmUnreadable()) {
        return;
    }
    // Looked up by name, with a path given at build time.
    const QString pkg = ProgramPath(QStringLiteral("tessaviro-pkg"), QStringLiteral(TESSAVIRO_STUDIO_PKG));
    if (pkg.isEmpty()) {
        QMessageBox::warning(this, tr("Install as Screen Saver"),
                             tr("tessaviro-pkg is not installed beside the studio."));
        return;
    }
    QMessageBox ask(QMessageBox::Question, tr("Install as Screen Saver"),
                    tr("Install “%1” as your screen saver?").arg(project_->Name()), QMessageBox::NoButton,
                    this);
    ask.setInformativeText(tr("XScreenSaver and the desktop's own screen-saver settings will offer it. "
                              "With “Start When Idle”, Tessaviro starts it itself when the session is idle "
                              "(GNOME, KDE, sway and X11)."));
    QPushButton* idle = ask.addButton(tr("Install and Start When &Idle"), QMessageBox::AcceptRole);
    QPushButton* plain = ask.addButton(tr("&Install"), QMessageBox::AcceptRole);
    ask.addButton(QMessageBox::Cancel);
    ask.setDefaultButton(plain);
    ask.exec();
    // Closing the box or Cancel matches neither install button and ends here.
    if (ask.clickedButton() != idle && ask.clickedButton() != plain) {
        return;
    }
    const bool withIdle = ask.clickedButton() == idle;
    // The saver is built into the work folder under its cleaned name and deleted after the install
    // attempt.
    const QString file = work_.filePath(SaverFileName(project_->Name()));
    Build(file, false, [this, pkg, file, withIdle] {
        QProcess process;
        QStringList args{QStringLiteral("install-saver"), file};
        if (withIdle) {
            args << QStringLiteral("--idle");
        }
        // Runs synchronously, waiting up to 60 s; whatever the tool printed on both streams is
        // shown to the user.
        process.start(pkg, args);
        process.waitForFinished(60000);
        const QString said =
            QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError())
                .trimmed();
        // Only a normal exit with code 0 counts as installed.
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
            QMessageBox::information(this, tr("Installed"),
                                     said.isEmpty() ? tr("The saver is installed.") : said);
        } else {
            QMessageBox::warning(this, tr("Not Installed"),
                                 said.isEmpty() ? tr("tessaviro-pkg failed.") : said);
        }
        QFile::remove(file);
    });
}

void StudioWindow::ExportVideo() {
    if (!project_ || project_->Content().slides.empty()) {
        return;
    }
    const QString exporter =
        ProgramPath(QStringLiteral("tessaviro-export"), QStringLiteral(TESSAVIRO_STUDIO_EXPORT));
    if (exporter.isEmpty()) {
        QMessageBox::warning(this, tr("Export Video"),
                             tr("tessaviro-export is not installed beside the studio."));
        return;
    }
    QString output = QFileDialog::getSaveFileName(
        this, tr("Export Video"), QDir::home().filePath(project_->Name() + QStringLiteral(".mp4")),
        tr("MP4 video (*.mp4);;WebM video (*.webm)"));
    if (output.isEmpty()) {
        return;
    }
    // A name without a suffix becomes an MP4 file.
    if (QFileInfo(output).suffix().isEmpty()) {
        output += QStringLiteral(".mp4");
    }
    // The preview's size is used, except the invalid one of "This screen's size", which becomes
    // full HD.
    const QSize size = canvasChoice_->currentData().toSize().isValid() ? canvasChoice_->currentData().toSize()
                                                                       : FullHdCanvas;
    // The package is built bare into the work folder and removed when the exporter ends.
    const QString file = work_.filePath(QStringLiteral("export.package"));
    Build(file, true, [this, exporter, file, output, size] {
        auto* process = new QProcess(this);
        auto* progress = new QProgressDialog(tr("Exporting the video…"), tr("Cancel"), 0, 100, this);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setValue(0);
        // The exporter reports every tenth of the film on stderr.
        connect(process, &QProcess::readyReadStandardError, progress, [process, progress] {
            // A chunk may hold several percentages; each sets the bar in turn, so "10% 20%" leaves
            // it at 20.
            static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
            const QString text = QString::fromLocal8Bit(process->readAllStandardError());
            QRegularExpressionMatchIterator it = percent.globalMatch(text);
            while (it.hasNext()) {
                progress->setValue(it.next().captured(1).toInt());
            }
        });
        // Cancelling stops the exporter, which leaves no file behind.
        connect(progress, &QProgressDialog::canceled, process, &QProcess::terminate);
        // The package is removed either way; a failure is reported only when the user did not
        // cancel.
        connect(process, &QProcess::finished, this,
                [this, process, progress, output, file](int code, QProcess::ExitStatus status) {
                    progress->deleteLater();
                    process->deleteLater();
                    QFile::remove(file);
                    if (status == QProcess::NormalExit && code == 0) {
                        statusBar()->showMessage(
                            tr("The video is ready: %1").arg(QDir::toNativeSeparators(output)), 8000);
                    } else if (!progress->wasCanceled()) {
                        QMessageBox::warning(this, tr("The Video Was Not Exported"),
                                             tr("tessaviro-export ended with status %1.").arg(code));
                    }
                });
        // Separate channels keep the progress on stderr apart from stdout.
        process->setProcessChannelMode(QProcess::SeparateChannels);
        // The exporter gets the package, -o with the output and --size as width x height, e.g.
        // "1920x1080".
        process->start(exporter, {file, QStringLiteral("-o"), output, QStringLiteral("--size"),
                                  QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
    });
}

} // namespace tessaviro::studio
