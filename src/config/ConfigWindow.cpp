/*
 * Builds the settings dialog from two tables: kControls creates each tab's widgets at 96 dpi
 * design positions scaled by the logical dpi and files those that show a setting into
 * PanelControls; kPanelRows then moves values between those controls and SaverSettings. The
 * constructor builds, widens controls to their captions, grows groups and pages to fit, and lays
 * out; Start reads the package, fills the banner and values, sets which tabs show, and starts the
 * preview timer. The timer feeds PreviewMachine, which starts the transition engine on the preview
 * raster. Closing by any route runs FormClose once, writing the settings back.
 */
#include "config/ConfigWindow.h"

#include "config/Log.h"
#include "config/SamplePictures.h"
#include "draw/decode/Decode.h"
#include "package/Extract.h"
#include "platform/PackageError.h"
#include "settings/StoredSettings.h"
#include "slideshow/DisplayImage.h"
#include "trans/Effects.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <variant>

namespace tessaviro {
namespace {

// The list builds one entry per engine effect while the panel's range checks use
// kPanelEffectCount, so the two must agree.
static_assert(EffectCount == kPanelEffectCount, "the effect list shows every effect the engine plays");

// The design, at 96 dpi.
constexpr int kPanelWidth = 505, kPanelHeight = 381;
// The banner strip's height, which LayOut puts above the pages only when the package has a banner.
constexpr int kBannerHeight = 69;
constexpr int kWebBannerLeft = 18, kWebBannerTop = 5, kWebBannerWidth = 470, kWebBannerHeight = 62;
// The strip below the buttons that the dialog does without.
constexpr int kBottomStrip = 15;
// The page control's design rectangle; LayOut places the button column and the dialog's size from
// its right and bottom edges as they stand after FitToCaptions.
constexpr int kPagesLeft = 10, kPagesTop = 7, kPagesWidth = 399, kPagesHeight = 281;
constexpr int kTabWidth = 70, kTabHeight = 20;
constexpr int kButtonsLeft = 418, kButtonWidth = 75, kButtonHeight = 25;
// Close's design top is not used for placing it: LayOut pins Close's bottom to the page control's
// bottom, which a static_assert ties to this value.
constexpr int kAboutTop = 28, kWebsiteTop = 60, kCloseTop = 263;
// The preview raster's size; both sample pictures are drawn at this size, scaled.
constexpr int kPreviewWidth = 119, kPreviewHeight = 95;
// Entries are at least this tall, or the font's line height plus 2 when that is more.
constexpr int kEffectItemHeight = 16;
// What the page control's frame and tab row take of its size.
constexpr int kPageFrame = 4;

// The preview plays every effect at one pace, whatever the speed setting says.
constexpr int32_t kPreviewFrameTime = 10;
// Both go to previewEngine_.Start as its frame time and step size.
constexpr int32_t kPreviewStepSize = 32;
// The timer only polls PreviewMachine, so a preview starts up to 200 ms after a click or after the
// last one ends.
constexpr int kPreviewTimerMs = 200;

// A banner is 468 x 60 on screen; a picture that claims far more is refused before
// any memory is taken for it.
constexpr int64_t kMaxBannerPixels = 4096LL * 4096;

// Which widget BuildControls makes for a row; Group also registers the box as a parent for later
// rows.
enum class Kind { Group, Label, SpinEdit, Radio, Check, Button, CheckList, PreviewFrame, TrackBar };

// A radio button's place in a group of the controls that show settings.
template <size_t N>
struct RadioIn {
    // The group within PanelControls; index is the button's place in it, which is also the value
    // it stands for.
    RadioGroup<N> PanelControls::*group;
    size_t index;
};

// Where a control of the design goes among the controls that show settings: nowhere,
// or a typed slot of PanelControls.
using ControlSlot =
    std::variant<std::monostate, QSpinBox * PanelControls::*, QSlider * PanelControls::*,
                 QCheckBox * PanelControls::*, QListWidget * PanelControls::*, RadioIn<3>, RadioIn<2>>;

// Merges lambdas into one visitor for std::visit, so each PanelControl alternative gets its own
// handler.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// x: just right of the control before it in the same parent.
constexpr int kAfter = -1;
// width: as wide as the caption needs.
constexpr int kCaptionWidth = 0;

// One control of the tabs: its name, the tab or group it sits in, its caption as
// stored (with its & accelerator), its place at 96 dpi, and for a control that shows
// a setting its slot among PanelControls. Controls that hold text grow to their
// caption when the font needs more room than the design gave.
struct ControlRow {
    // The object name, by which Control() and findChild find the widget later.
    const char* name;
    // A tab's or a group's name; a group must come earlier in kControls than the rows it holds,
    // since parents are registered as rows are built.
    const char* parent;
    Kind kind;
    const char* caption;
    // Design pixels; x may be kAfter and width kCaptionWidth, both resolved in BuildControls.
    int x, y, width, height;
    // Empty (monostate) for controls that show no setting, such as labels, groups and buttons.
    ControlSlot slot{};
};

struct TabRow {
    const char* name;
    const char* caption;
};

// In the order of the header's hide flags, which ReadData lists in the same order.
constexpr TabRow kTabs[] = {
    {"tsGeneral", "General"}, {"tsPosition", "Position"}, {"tsEffects", "Effects"},
    {"tsSound", "Sound"},     {"tsBehavior", "Behavior"},
};

// Rows are built in order; a kAfter row is placed from the geometry of the row just above it,
// which must be its neighbour in the same parent.
constexpr ControlRow kControls[] = {
    {"gbDuration", "tsGeneral", Kind::Group, "Image Duration", 12, 8, 367, 57},
    {"lbDisplayEach", "gbDuration", Kind::Label, "&Display each image for", 16, 26, kCaptionWidth, 13},
    {"edSeconds", "gbDuration", Kind::SpinEdit, "", kAfter, 22, 49, 21, &PanelControls::edSeconds},
    {"lbSeconds", "gbDuration", Kind::Label, "seconds", kAfter, 26, kCaptionWidth, 13},
    {"gbOrder", "tsGeneral", Kind::Group, "Item Order", 12, 74, 367, 87},
    {"rbSequential", "gbOrder", Kind::Radio, "&Sequential", 16, 20, 200, 17,
     RadioIn<3>{&PanelControls::gbOrder, 0}},
    {"rbRandom", "gbOrder", Kind::Radio, "&Random", 16, 40, 200, 17, RadioIn<3>{&PanelControls::gbOrder, 1}},
    {"rbMixed", "gbOrder", Kind::Radio, "&Mixed", 16, 60, 200, 17, RadioIn<3>{&PanelControls::gbOrder, 2}},
    {"gbStartup", "tsGeneral", Kind::Group, "Startup", 12, 170, 367, 51},
    {"cbDesktop", "gbStartup", Kind::Check, "S&tart image painting on Desktop", 16, 22, 300, 17,
     &PanelControls::cbDesktop},

    {"gbSize", "tsPosition", Kind::Group, "Item Size", 12, 8, 367, 87},
    {"rbSizeResize", "gbSize", Kind::Radio, "&Resize to fit screen (maintain aspect ratio)", 16, 20, 330, 17,
     RadioIn<3>{&PanelControls::gbSize, 0}},
    {"rbSizeStretch", "gbSize", Kind::Radio, "&Stretch to fit screen", 16, 40, 330, 17,
     RadioIn<3>{&PanelControls::gbSize, 1}},
    {"rbSizeNone", "gbSize", Kind::Radio, "&Do not change size", 16, 60, 330, 17,
     RadioIn<3>{&PanelControls::gbSize, 2}},
    {"gbPosition", "tsPosition", Kind::Group, "Item Position", 12, 104, 367, 63},
    {"rbPosCenter", "gbPosition", Kind::Radio, "&Center", 16, 20, 200, 17,
     RadioIn<2>{&PanelControls::gbPosition, 0}},
    {"rbPosRandom", "gbPosition", Kind::Radio, "R&andom position", 16, 40, 200, 17,
     RadioIn<2>{&PanelControls::gbPosition, 1}},

    {"gbSelection", "tsEffects", Kind::Group, "Selection", 12, 8, 367, 177},
    {"lbEffects", "gbSelection", Kind::CheckList, "", 16, 24, 209, 105, &PanelControls::lbEffects},
    {"Panel3", "gbSelection", Kind::PreviewFrame, "", 232, 24, kPreviewWidth + 2, kPreviewHeight + 2},
    {"btnSelectAll", "gbSelection", Kind::Button, "Select All", 16, 138, 100, 25},
    {"btnSelectNone", "gbSelection", Kind::Button, "Select None", 125, 138, 100, 25},
    {"gbSpeed", "tsEffects", Kind::Group, "Speed", 12, 192, 367, 49},
    {"lbSmooth", "gbSpeed", Kind::Label, "Smooth", 16, 24, kCaptionWidth, 13},
    {"tbEffectSpeed", "gbSpeed", Kind::TrackBar, "", kAfter, 18, 240, 25, &PanelControls::tbEffectSpeed},
    {"lbFast", "gbSpeed", Kind::Label, "Fast", kAfter, 24, kCaptionWidth, 13},

    {"gbSound", "tsSound", Kind::Group, "General", 12, 8, 367, 57},
    {"cbMute", "gbSound", Kind::Check, "&Mute sounds", 16, 24, 300, 17, &PanelControls::cbMute},
    {"GroupBox1", "tsSound", Kind::Group, "Playlist", 12, 74, 367, 93},
    {"cbLoop", "GroupBox1", Kind::Check, "&Repeat playlist", 16, 20, 330, 17, &PanelControls::cbLoop},
    {"cbShuffle", "GroupBox1", Kind::Check, "&Shuffle playlist item order", 16, 42, 330, 17,
     &PanelControls::cbShuffle},
    {"cbPlayOneRandom", "GroupBox1", Kind::Check, "S&elect and play just one random playlist item", 16, 64,
     330, 17, &PanelControls::cbPlayOneRandom},

    // Stored as "Exit Contitions"; shown spelt right.
    {"gbExit", "tsBehavior", Kind::Group, "Exit Conditions", 12, 8, 367, 113},
    {"cbExitMouseMove", "gbExit", Kind::Check, "&Mouse Move", 16, 20, 200, 17,
     &PanelControls::cbExitMouseMove},
    {"cbExitMouseButton", "gbExit", Kind::Check, "Mouse &Button Click", 16, 42, 200, 17,
     &PanelControls::cbExitMouseButton},
    {"cbExitKeyboard", "gbExit", Kind::Check, "&Keyboard Button", 16, 64, 200, 17,
     &PanelControls::cbExitKeyboard},
    {"cbExitEscape", "gbExit", Kind::Check, "&ESC Button", 16, 86, 200, 17, &PanelControls::cbExitEscape},
};

// The exit check boxes, by ExitBox.
constexpr std::array<QCheckBox * PanelControls::*, 4> kExitBoxes = {
    &PanelControls::cbExitMouseMove, &PanelControls::cbExitMouseButton, &PanelControls::cbExitKeyboard,
    &PanelControls::cbExitEscape};

// Puts a control of the design into its slot, if it has one.
void Fill(PanelControls& controls, const ControlSlot& slot, QWidget* w) {
    // Each alternative resolves at compile time: radio slots fill one array element, typed slots
    // take the widget cast to their own pointer type, and monostate does nothing.
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, RadioIn<3>> || std::is_same_v<S, RadioIn<2>>) {
                (controls.*s.group)[s.index] = qobject_cast<QRadioButton*>(w);
            } else if constexpr (!std::is_same_v<S, std::monostate>) {
                using Control = std::remove_pointer_t<std::remove_reference_t<decltype(controls.*s)>>;
                // qobject_cast gives null when the widget's kind does not match the slot's type,
                // so a row's Kind must agree with its slot.
                controls.*s = qobject_cast<Control*>(w);
            }
        },
        slot);
}

// Which button of a group is checked; the first when none is.
template <size_t N>
int32_t Checked(const RadioGroup<N>& group) {
    for (size_t i = 0; i < N; ++i) {
        if (group[i]->isChecked()) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

int32_t ShownInteger(const SaverSettings& settings, const PanelRow& row) {
    // Only for integer rows with a shown range; Apply brings the stored value to what the control
    // can show, e.g. 90 seconds shows as 60.
    return row.shown->Apply(settings.*std::get<int32_t SaverSettings::*>(row.setting));
}

// Tabs of the design's width and height, or wider and taller when a caption needs it.
class PageTabBar final : public QTabBar {
public:
    PageTabBar(QSize least, QWidget* parent) : QTabBar(parent), least_(least) {}

protected:
    // Each tab takes the larger of the design size and Qt's hint in each dimension, so a long
    // caption widens its own tab without narrowing the others.
    QSize tabSizeHint(int index) const override {
        const QSize hint = QTabBar::tabSizeHint(index);
        return {std::max(least_.width(), hint.width()), std::max(least_.height(), hint.height())};
    }

private:
    QSize least_;
};

class PageControl final : public QTabWidget {
public:
    PageControl(QSize leastTab, QWidget* parent) : QTabWidget(parent) {
        // The tab bar must be set before any tab is added; BuildControls adds the pages
        // afterwards.
        setTabBar(new PageTabBar(leastTab, this));
    }
};

// A label whose accelerator selects the text of the spin edit it names, as a dialog's
// accelerators do on Windows, so that typing replaces the value; Qt only moves the
// focus there, which does nothing when the focus already is there.
class AcceleratorLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    bool event(QEvent* e) override {
        // The label's own handling runs first, moving the focus to the buddy, and only then is the
        // text selected there.
        const bool handled = QLabel::event(e);
        if (e->type() == QEvent::Shortcut) {
            // Only a spin box buddy gets its text selected; BuildControls gives lbDisplayEach
            // edSeconds as its buddy.
            if (auto* spin = qobject_cast<QAbstractSpinBox*>(buddy())) {
                spin->selectAll();
            }
        }
        return handled;
    }
};

// A caption as drawn: one & marks the accelerator, && is an ampersand.
QString DrawnCaption(QString text) {
    // Doubled ampersands are parked as \x01 so that removing the single ones leaves them: "R&&D
    // &Tools" becomes "R&D Tools".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The width a control needs to show its caption whole.
int CaptionWidth(const QWidget* w) {
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        // A push button needs its text width plus the style's margin and frame on each side;
        // DrawnCaption drops the accelerator's & first.
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        return button->fontMetrics().horizontalAdvance(DrawnCaption(button->text())) + 2 * (margin + frame);
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        // The title's width plus four average character widths, two per side.
        return group->fontMetrics().horizontalAdvance(group->title()) +
               2 * group->fontMetrics().averageCharWidth() * 2;
    }
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
        qobject_cast<const QSpinBox*>(w)) {
        // Check boxes and radio buttons reach here, as push buttons were handled above; their size
        // hint includes the indicator.
        return w->sizeHint().width();
    }
    // Zero leaves the design width alone, since callers take the larger of the two.
    return 0;
}

int CaptionHeight(const QWidget* w) {
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        // The indicator and one line of text, with a pixel for the focus frame either
        // side; the style's hint adds margins the design's 17 pixels do without.
        const int indicator = w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
        // E.g. a 13-pixel indicator and a 14-pixel line give 16.
        return std::max(indicator, w->fontMetrics().height()) + 2;
    }
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
        qobject_cast<const QSpinBox*>(w)) {
        return w->sizeHint().height();
    }
    return 0;
}

// The rectangle that holds all of a widget's child controls.
QRect ChildrenExtent(const QWidget* parent) {
    QRect extent;
    for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->isHidden()) {
            extent = extent.united(child->geometry());
        }
    }
    // With no child counted the extent is a null rect, whose right() and bottom() are -1, so the
    // callers' sums come to just their margins and the max keeps the existing size.
    return extent;
}

} // namespace

ConfigWindow::ConfigWindow(const QString& packagePath, ConfigServices services, QWidget* parent)
    : QDialog(parent), packagePath_(packagePath), services_(std::move(services)) {
    setObjectName(QStringLiteral("CfgBox"));
    setWindowTitle(QStringLiteral("Screen Saver"));
    // Every design measure goes through Scaled with this factor, e.g. 1.25 at 120 dpi turns 505
    // into 631.
    scale_ = logicalDpiY() / 96.0;
    // Tahoma is DejaVu Sans here, through fontconfig.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(Scaled(11));
    setFont(font);
    // The order matters: FitToCaptions needs the built controls, and LayOut reads the page
    // control's grown size; LayOut runs again from Start once the banner is known.
    BuildControls();
    FitToCaptions();
    LayOut(true);
    // The timer is started only by Start, after the package is read.
    previewTimer_.setInterval(kPreviewTimerMs);
    connect(&previewTimer_, &QTimer::timeout, this, &ConfigWindow::tmrPreviewTransTimer);
}

ConfigWindow::~ConfigWindow() {
    // The timer goes first so no later tick can start another preview.
    previewTimer_.stop();
    // The preview paints on a control of this dialog: it must be over before the
    // control goes.
    if (previewEngine_.Running()) {
        previewEngine_.Abandon();
    }
}

int ConfigWindow::Scaled(int designPixels) const {
    // lround rounds halves away from zero, so 16.5 becomes 17.
    return static_cast<int>(std::lround(designPixels * scale_));
}

QWidget* ConfigWindow::Control(const char* name) const {
    // Searches every level below the dialog by object name; null when no widget has that name.
    return findChild<QWidget*>(QLatin1String(name));
}

void ConfigWindow::BuildControls() {
    // The banner strip is built at the panel's full design width; LayOut shows it only when the
    // package has a banner.
    bannerPlaceHolderPanel_ = new QWidget(this);
    bannerPlaceHolderPanel_->setObjectName(QStringLiteral("BannerPlaceHolderPanel"));
    auto* webBanner = new QFrame(bannerPlaceHolderPanel_);
    webBanner->setObjectName(QStringLiteral("PanelWebBanner"));
    webBanner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    webBanner->setLineWidth(1);
    webBanner->setGeometry(Scaled(kWebBannerLeft), Scaled(kWebBannerTop), Scaled(kWebBannerWidth),
                           Scaled(kWebBannerHeight));
    imgBanner_ = new ClickLabel(webBanner);
    imgBanner_->setObjectName(QStringLiteral("imgBanner"));
    imgBanner_->setAlignment(Qt::AlignCenter);
    // The label fills the frame's contents, inside its one-pixel line, so the picture is centred
    // within the frame.
    imgBanner_->setGeometry(webBanner->contentsRect());
    connect(imgBanner_, &ClickLabel::clicked, this, &ConfigWindow::imgBannerClick);

    configControlsPanel_ = new QWidget(this);
    configControlsPanel_->setObjectName(QStringLiteral("ConfigControlsPanel"));
    pageControl_ = new PageControl(QSize(Scaled(kTabWidth), Scaled(kTabHeight)), configControlsPanel_);
    pageControl_->setObjectName(QStringLiteral("PageControl"));
    pageControl_->setGeometry(Scaled(kPagesLeft), Scaled(kPagesTop), Scaled(kPagesWidth),
                              Scaled(kPagesHeight));

    // Maps tab and group names to their widgets, so a row's parent name finds the widget its
    // control goes into.
    QHash<QString, QWidget*> parents;
    for (const TabRow& tab : kTabs) {
        // Created without a parent; addTab reparents the page into the page control.
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(tab.name));
        pageControl_->addTab(page, QLatin1String(tab.caption));
        parents.insert(QLatin1String(tab.name), page);
    }
    QWidget* previous = nullptr;
    for (const ControlRow& row : kControls) {
        QWidget* parent = parents.value(QLatin1String(row.parent));
        const QString caption = QLatin1String(row.caption);
        QWidget* w = nullptr;
        switch (row.kind) {
        case Kind::Group: {
            auto* group = new QGroupBox(caption, parent);
            // Registered before the next row, so controls listed after a group can sit in it.
            parents.insert(QLatin1String(row.name), group);
            w = group;
            break;
        }
        case Kind::Label:
            w = new AcceleratorLabel(caption, parent);
            break;
        case Kind::SpinEdit:
            w = new QSpinBox(parent);
            break;
        case Kind::Radio:
            w = new QRadioButton(caption, parent);
            break;
        case Kind::Check:
            w = new QCheckBox(caption, parent);
            break;
        case Kind::Button:
            w = new QPushButton(caption, parent);
            break;
        case Kind::CheckList: {
            auto* list = new QListWidget(parent);
            // One selected entry at a time; uniform sizes let the view skip measuring each entry.
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setUniformItemSizes(true);
            const int itemHeight = std::max(Scaled(kEffectItemHeight), list->fontMetrics().height() + 2);
            // Effects are numbered from 1, so entry i names effect i + 1; ShowValues and Values
            // pair entry i with mark i.
            for (int32_t effect = 1; effect <= EffectCount; ++effect) {
                const std::string_view name = EffectName(effect);
                auto* item = new QListWidgetItem(
                    QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), list);
                // Checkable apart from being selected: the check mark is the setting, the
                // selection picks the preview.
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
                item->setSizeHint(QSize(0, itemHeight));
            }
            w = list;
            break;
        }
        case Kind::PreviewFrame: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            frame->setLineWidth(1);
            imgPreviewTrans_ = new DisplayImage(frame);
            imgPreviewTrans_->setObjectName(QStringLiteral("ImgPreviewTrans"));
            const int width = Scaled(kPreviewWidth);
            const int height = Scaled(kPreviewHeight);
            imgPreviewTrans_->setGeometry(1, 1, width, height);
            // The raster matches the widget, and both sample pictures are drawn at that same size
            // for the transitions to reveal.
            imgPreviewTrans_->SetRasterSize(width, height);
            imgPT1_ = DrawCloudySky(width, height);
            imgPT2_ = DrawSunsetOverWater(width, height);
            w = frame;
            break;
        }
        case Kind::TrackBar: {
            auto* slider = new QSlider(Qt::Horizontal, parent);
            // One step per key press or page click, with a tick at each value of the 1..10 speed
            // range set below.
            slider->setPageStep(1);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setTickInterval(1);
            w = slider;
            break;
        }
        }
        w->setObjectName(QLatin1String(row.name));
        // Slotted controls become reachable through controls_, the only way ShowValues and Values
        // touch them.
        Fill(controls_, row.slot, w);
        // kAfter places a control 6 scaled pixels right of the previous row's right edge, e.g.
        // edSeconds after the grown lbDisplayEach.
        const int x =
            row.x == kAfter && previous ? previous->geometry().right() + 1 + Scaled(6) : Scaled(row.x);
        // Text controls never shrink below the design but grow to their caption; a control without
        // text keeps its design size, since CaptionWidth and CaptionHeight give 0.
        int width = std::max(Scaled(row.width), CaptionWidth(w));
        int height = std::max(Scaled(row.height), CaptionHeight(w));
        // The preview frame hugs the raster plus its one-pixel line on each side, whatever
        // rounding gave the row's scaled size.
        if (row.kind == Kind::PreviewFrame) {
            width = imgPreviewTrans_->width() + 2;
            height = imgPreviewTrans_->height() + 2;
        }
        w->setGeometry(x, Scaled(row.y), width, height);
        previous = w;
    }

    // A number's control shows what its row says it can.
    for (const PanelRow& row : kPanelRows) {
        // Ranges come from kPanelRows, so a spin box or slider holds only values its row says it
        // shows; ShownInteger clamps stored values to match.
        if (const auto* spin = std::get_if<QSpinBox * PanelControls::*>(&row.control)) {
            (controls_.**spin)->setRange(row.shown->low, row.shown->high);
        } else if (const auto* slider = std::get_if<QSlider * PanelControls::*>(&row.control)) {
            (controls_.**slider)->setRange(row.shown->low, row.shown->high);
        }
    }

    // The label's &D accelerator now moves to edSeconds and, through AcceleratorLabel, selects its
    // text.
    auto* label = findChild<QLabel*>(QStringLiteral("lbDisplayEach"));
    label->setBuddy(controls_.edSeconds);

    btnAbout_ = new QPushButton(QStringLiteral("About..."), configControlsPanel_);
    btnAbout_->setObjectName(QStringLiteral("btnAbout"));
    btnWebsite_ = new QPushButton(QStringLiteral("Website..."), configControlsPanel_);
    btnWebsite_->setObjectName(QStringLiteral("btnWebsite"));
    btnClose_ = new QPushButton(QStringLiteral("Close"), configControlsPanel_);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    // Enter and Escape both press Close; the settings are written however the
    // dialog closes (done()).
    btnClose_->setDefault(true);

    connect(btnAbout_, &QPushButton::clicked, this, &ConfigWindow::btnAboutClick);
    connect(btnWebsite_, &QPushButton::clicked, this, &ConfigWindow::btnWebsiteClick);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
    connect(findChild<QPushButton*>(QStringLiteral("btnSelectAll")), &QPushButton::clicked, this,
            &ConfigWindow::btnSelectAllClick);
    connect(findChild<QPushButton*>(QStringLiteral("btnSelectNone")), &QPushButton::clicked, this,
            &ConfigWindow::btnSelectNoneClick);
    // A click, also on the entry already selected, and a move with the keys.
    connect(controls_.lbEffects, &QListWidget::pressed, this, &ConfigWindow::lbEffectsClick);
    // A click that changes the row fires both signals; a second lbEffectsClick leaves the same
    // stopped engine and Requested state.
    connect(controls_.lbEffects, &QListWidget::currentRowChanged, this, &ConfigWindow::lbEffectsClick);
    for (QRadioButton* size : controls_.gbSize) {
        // Every toggle of a size button re-evaluates whether the position group applies.
        connect(size, &QRadioButton::toggled, this, &ConfigWindow::rbSizeResizeClick);
    }
    for (QCheckBox* PanelControls::*slot : kExitBoxes) {
        QCheckBox* box = controls_.*slot;
        // Each box passes itself, so the rule knows which box to check again.
        connect(box, &QCheckBox::clicked, this, [this, box] { cbExitKeyboardClick(box); });
    }

    // The designed state: 5 seconds, sequential, resize to fit, centred (the position
    // group off), speed 4, and the mouse and keyboard ending the saver.
    SaverSettings designed;
    designed.EffectSpeed = 4;
    designed.ExitESC = false;
    // Shown until ReadData puts the package's settings in their place.
    ShowValues(designed);
}

void ConfigWindow::FitToCaptions() {
    // Groups hold their grown controls...
    for (QGroupBox* group : findChildren<QGroupBox*>()) {
        const QRect inside = ChildrenExtent(group);
        group->resize(std::max(group->width(), inside.right() + 1 + Scaled(8)),
                      std::max(group->height(), inside.bottom() + 1 + Scaled(6)));
    }
    // ...and the pages their groups.
    QSize needed;
    for (int i = 0; i < pageControl_->count(); ++i) {
        const QRect inside = ChildrenExtent(pageControl_->widget(i));
        // The pages share one size, the largest any of them needs with a 12 by 8 scaled margin.
        needed = needed.expandedTo(QSize(inside.right() + 1 + Scaled(12), inside.bottom() + 1 + Scaled(8)));
    }
    // The tab row's height and the frame come on top; the control only grows, e.g. at 96 dpi a
    // page needing 400 pixels of width makes it 404 wide instead of 399.
    const QSize frame(Scaled(kPageFrame), pageControl_->tabBar()->sizeHint().height() + Scaled(kPageFrame));
    pageControl_->resize(pageControl_->size().expandedTo(needed + frame));
}

void ConfigWindow::LayOut(bool withBanner) {
    // Without a banner the controls panel moves to the top and the dialog loses the banner's 69
    // design pixels.
    const int top = withBanner ? Scaled(kBannerHeight) : 0;
    bannerPlaceHolderPanel_->setGeometry(0, 0, Scaled(kPanelWidth), Scaled(kBannerHeight));
    bannerPlaceHolderPanel_->setVisible(withBanner);

    const QRect pages = pageControl_->geometry();
    // All three buttons take the widest caption's width, so the column stays even.
    int buttonWidth = Scaled(kButtonWidth);
    for (QPushButton* b : {btnAbout_, btnWebsite_, btnClose_}) {
        buttonWidth = std::max(buttonWidth, CaptionWidth(b));
    }
    const int buttonHeight = std::max(Scaled(kButtonHeight), btnClose_->sizeHint().height());
    // Keeps the design's 418 - 10 - 399 = 9-pixel gap from the page control's right edge, wherever
    // FitToCaptions has moved it.
    const int column = pages.right() + 1 + Scaled(kButtonsLeft - kPagesLeft - kPagesWidth);
    btnAbout_->setGeometry(column, Scaled(kAboutTop), buttonWidth, buttonHeight);
    btnWebsite_->setGeometry(column, Scaled(kWebsiteTop), buttonWidth, buttonHeight);
    // Close ends level with the page control, as designed.
    btnClose_->setGeometry(column, pages.bottom() + 1 - buttonHeight, buttonWidth, buttonHeight);
    static_assert(kCloseTop + kButtonHeight == kPagesTop + kPagesHeight);

    // As wide as the design, or wider by how far the button column moved, keeping the 505 - 418 -
    // 75 = 12-pixel right margin.
    const int width = std::max(Scaled(kPanelWidth),
                               column + buttonWidth + Scaled(kPanelWidth - kButtonsLeft - kButtonWidth));
    // The design's space under the page control: 381 - 69 - 15 - 7 - 281 = 9 pixels.
    const int below = kPanelHeight - kBannerHeight - kBottomStrip - kPagesTop - kPagesHeight;
    const int height = pages.bottom() + 1 + Scaled(below);
    configControlsPanel_->setGeometry(0, top, width, height);
    // The dialog cannot be resized; its height includes the banner only when shown.
    setFixedSize(width, top + height);
}

// Returns an exit code only when the package could not be read; nullopt means the dialog has
// started.
std::optional<int> ConfigWindow::Start() {
    if (!ReadData()) {
        exitCode_ = 1;
        return exitCode_;
    }
    // The configuration box's start: the banner's place only with a banner.
    const bool withBanner = saver_.Data.header.BannerImageSize > 0;
    // The hand cursor only hints at a link; imgBannerClick checks the link itself too.
    if (withBanner && !saver_.Texts.BannerLink.isEmpty()) {
        imgBanner_->setCursor(Qt::PointingHandCursor);
    }
    // The second layout, now that the banner is known; ReadData has already set the Website button
    // and the tabs.
    LayOut(withBanner);

    // The preview shows the sunset until the first preview reveals the clouds over it.
    imgPreviewTrans_->Bitmap().CopyFrom(imgPT2_, imgPT2_.Bounds(), imgPT2_.Bounds());
    imgPreviewTrans_->Changed();
    // Ticks run from now until FormClose stops the timer.
    previewTimer_.start();

    // The melodies decide the Sound tab, whatever its hide flag says.
    const int32_t melodies = saver_.Data.header.MelodyCount;
    // Overrides the Sound tab's hide flag applied in ReadData, which must therefore run first.
    pageControl_->setTabVisible(pageControl_->indexOf(Control("tsSound")), melodies > 0);
    // With a single melody the shuffle and one-random boxes are hidden, and the playlist group is
    // cut to end 10 scaled pixels below Repeat.
    if (melodies == 1) {
        controls_.cbShuffle->hide();
        controls_.cbPlayOneRandom->hide();
        const QWidget* loop = controls_.cbLoop;
        QWidget* playlist = Control("GroupBox1");
        playlist->resize(playlist->width(), loop->y() + loop->height() + Scaled(10));
    }
    // Lets done() write the settings; closing before a successful Start writes nothing.
    started_ = true;
    return std::nullopt;
}

bool ConfigWindow::ReadData() {
    // The callback gets the saver's texts and names the application and this window after its
    // title.
    Result<Saver> saver = OpenSaver(packagePath_.toStdString(), services_.store, ReadScope::Texts,
                                    [this](const SaverTexts& texts) {
                                        // A saver without a title goes by the name its settings are kept
                                        // under.
                                        QApplication::setApplicationName(texts.Title);
                                        QApplication::setApplicationDisplayName(texts.Title);
                                        setWindowTitle(texts.Title);
                                    });
    if (!saver) {
        // A failed read is reported, Start then returns exit code 1, and nothing is written on
        // close since started_ stays false.
        ReportPackageError(QString::fromStdString(saver.error().Text()));
        return false;
    }
    saver_ = std::move(*saver);
    // A copy, so the Website button can prefix it without touching saver_.Texts.
    webLink_ = saver_.Texts.WebLink;
    LoadBannerImage();
    // ShownSettings clamps the stored values, so what Values reads back on close already lies
    // within the panel's ranges.
    ShowValues(ShownSettings(saver_.Settings));

    btnWebsite_->setVisible(!webLink_.isEmpty());
    const PackageHeader& h = saver_.Data.header;
    // Indexed in step with kTabs, so each flag hides the tab in the same place.
    const bool hidden[] = {h.HideGeneralTab, h.HidePositionTab, h.HideEffectsTab, h.HideSoundTab,
                           h.HideBehaviorTab};
    for (size_t i = 0; i < std::size(kTabs); ++i) {
        pageControl_->setTabVisible(pageControl_->indexOf(Control(kTabs[i].name)), !hidden[i]);
    }
    return true;
}

void ConfigWindow::LoadBannerImage() {
    // No banner is stored; Start hides the banner strip in the same case.
    if (saver_.Data.header.BannerImageSize <= 0) {
        return;
    }
    // Straight from memory: nothing is left in the temporary directory.
    const Result<std::vector<uint8_t>> bytes = ExtractEmbeddedToMemory(saver_.Data, BannerFile(saver_.Data));
    if (!bytes) {
        // A banner that cannot be extracted or decoded is only logged; the dialog goes on without
        // a picture.
        qCInfo(lcConfig) << "banner left out:" << bytes.error().Text().c_str();
        return;
    }
    DecodeRequest request;
    request.MaxPixels = kMaxBannerPixels;
    const Result<DecodedPicture> decoded = DecodePicture(
        QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())),
        "bmp", request);
    if (!decoded) {
        qCInfo(lcConfig) << "banner left out:" << decoded.error().Text().c_str();
        return;
    }
    const Raster32 picture = decoded->Picture.ToRaster();
    // Converted to RGB32, dropping any alpha, before it becomes the label's pixmap.
    imgBanner_->setPixmap(QPixmap::fromImage(picture.Image().convertToFormat(QImage::Format_RGB32)));
}

void ConfigWindow::ShowValues(const SaverSettings& v) {
    // Each row's control kind picks a handler; an integer row always shows its clamped value
    // through ShownInteger.
    for (const PanelRow& row : kPanelRows) {
        std::visit(
            Overloaded{
                [&](QSpinBox* PanelControls::*spin) { (controls_.*spin)->setValue(ShownInteger(v, row)); },
                [&](QSlider* PanelControls::*slider) { (controls_.*slider)->setValue(ShownInteger(v, row)); },
                [&](QCheckBox* PanelControls::*box) {
                    (controls_.*box)->setChecked(v.*std::get<bool SaverSettings::*>(row.setting));
                },
                [&](QListWidget* PanelControls::*slot) {
                    QListWidget* list = controls_.*slot;
                    const EffectChecks marks =
                        (v.*std::get<EffectSet SaverSettings::*>(row.setting)).Checks();
                    for (int i = 0; i < list->count(); ++i) {
                        list->item(i)->setCheckState(marks[static_cast<size_t>(i)] ? Qt::Checked
                                                                                   : Qt::Unchecked);
                    }
                },
                [&](RadioGroup<3> PanelControls::*group) {
                    (controls_.*group)[static_cast<size_t>(ShownInteger(v, row))]->setChecked(true);
                },
                [&](SizeAndPosition choices) {
                    // E.g. stretch 3 checks keep (2) and random (1); stretch 1 checks stretch and
                    // leaves the position choice at centre (0).
                    const int32_t stretch = ShownInteger(v, row);
                    (controls_.*choices.size)[static_cast<size_t>(SizeChoice(stretch))]->setChecked(true);
                    (controls_.*choices.position)[static_cast<size_t>(PositionChoice(stretch))]->setChecked(
                        true);
                },
            },
            row.control);
    }
    // setChecked emits toggled only on a change, so this call sets the position group's enabled
    // state even when no size button changed.
    rbSizeResizeClick();
}

SaverSettings ConfigWindow::Values() const {
    SaverSettings v;
    // Mirrors ShowValues row by row, so clamped values shown and read back come out unchanged,
    // e.g. stretch 3 reads back from keep plus random.
    for (const PanelRow& row : kPanelRows) {
        std::visit(Overloaded{
                       [&](QSpinBox* PanelControls::*spin) {
                           v.*std::get<int32_t SaverSettings::*>(row.setting) = (controls_.*spin)->value();
                       },
                       [&](QSlider* PanelControls::*slider) {
                           v.*std::get<int32_t SaverSettings::*>(row.setting) = (controls_.*slider)->value();
                       },
                       [&](QCheckBox* PanelControls::*box) {
                           v.*std::get<bool SaverSettings::*>(row.setting) = (controls_.*box)->isChecked();
                       },
                       [&](QListWidget* PanelControls::*slot) {
                           const QListWidget* list = controls_.*slot;
                           EffectChecks marks{};
                           for (int i = 0; i < list->count(); ++i) {
                               marks[static_cast<size_t>(i)] = list->item(i)->checkState() == Qt::Checked;
                           }
                           v.*std::get<EffectSet SaverSettings::*>(row.setting) =
                               EffectSet::FromChecks(marks);
                       },
                       [&](RadioGroup<3> PanelControls::*group) {
                           v.*std::get<int32_t SaverSettings::*>(row.setting) = Checked(controls_.*group);
                       },
                       [&](SizeAndPosition choices) {
                           // The position choice counts only when keep is checked; resize and
                           // stretch ignore it.
                           v.*std::get<int32_t SaverSettings::*>(row.setting) = StretchFromChoices(
                               Checked(controls_.*choices.size), Checked(controls_.*choices.position));
                       },
                   },
                   row.control);
    }
    return v;
}

// Runs for both toggles of a size change, the button turning off and the one turning on; the
// result is the same either way.
void ConfigWindow::rbSizeResizeClick() {
    // The group's radio buttons follow it; their choice stays while they are off.
    Control("gbPosition")->setEnabled(controls_.gbSize[2]->isChecked());
}

void ConfigWindow::cbExitKeyboardClick(QCheckBox* sender) {
    std::array<bool, 4> exits{};
    // Finds the index of the box that was clicked, which KeepOneExit checks again if all four are
    // now off.
    size_t senderIndex = 0;
    for (size_t i = 0; i < kExitBoxes.size(); ++i) {
        const QCheckBox* box = controls_.*kExitBoxes[i];
        exits[i] = box->isChecked();
        if (box == sender) {
            senderIndex = i;
        }
    }
    KeepOneExit(exits, static_cast<ExitBox>(senderIndex));
    // Only the sender can change, since KeepOneExit sets no other box; setChecked does not emit
    // clicked, so this does not recurse.
    sender->setChecked(exits[senderIndex]);
}

// Only the marks change; the selected entry and the preview are left as they are.
void ConfigWindow::btnSelectAllClick() {
    for (int i = 0; i < controls_.lbEffects->count(); ++i) {
        controls_.lbEffects->item(i)->setCheckState(Qt::Checked);
    }
}

void ConfigWindow::btnSelectNoneClick() {
    for (int i = 0; i < controls_.lbEffects->count(); ++i) {
        controls_.lbEffects->item(i)->setCheckState(Qt::Unchecked);
    }
}

void ConfigWindow::lbEffectsClick() {
    // A preview that plays stops at its next frame; the next tick starts the new one.
    previewEngine_.Stop();
    // Only a request: tmrPreviewTransTimer starts the effect once the stopped one no longer
    // reports running.
    preview_.Click();
}

// Reads the selection, not the current row, so a list with nothing selected starts no preview.
void ConfigWindow::tmrPreviewTransTimer() {
    const QListWidget* list = controls_.lbEffects;
    std::optional<int32_t> selected;
    if (const QList<QListWidgetItem*> items = list->selectedItems(); !items.isEmpty()) {
        selected = list->row(items.front());
    }
    // Tick gives nothing while a transition runs, which is how a stopped preview is waited out.
    const std::optional<PreviewStart> start = preview_.Tick(previewEngine_.Running(), selected);
    if (!start) {
        return;
    }
    qCDebug(lcConfig) << "preview of effect" << start->Effect;
    // The picture revealed alternates, starting with the clouds over the sunset shown at Start.
    previewEngine_.Start(imgPreviewTrans_->Surface(), start->UseSecond ? imgPT2_ : imgPT1_, start->Effect,
                         kPreviewFrameTime, kPreviewStepSize, {});
}

void ConfigWindow::btnWebsiteClick() {
    // The address keeps its "http://" for the rest of the run, the about dialog's too.
    webLink_ = QString::fromStdString(WebsiteAddress(webLink_.toStdString()));
    OpenPackageLink(services_.openLink, webLink_);
}

void ConfigWindow::imgBannerClick() {
    // Without a link a click does nothing, though the picture is still shown.
    if (!saver_.Texts.BannerLink.isEmpty()) {
        OpenPackageLink(services_.openLink, saver_.Texts.BannerLink);
    }
}

void ConfigWindow::btnAboutClick() {
    // The about box gets the web link as the Website button may have prefixed it, and the note
    // only when Flash slides cannot play.
    SaverTexts texts = saver_.Texts;
    texts.WebLink = webLink_;
    const QString note = services_.flashMissing ? FlashMissingNote() : QString();
    AboutWindow about(texts, services_.openLink, this, note);
    // Modal; returns when the about box closes, and its widgets go with the local object.
    about.exec();
}

// Every way of closing ends here, so the guard runs FormClose at most once and only after Start
// succeeded.
void ConfigWindow::done(int result) {
    if (started_ && !closed_) {
        closed_ = true;
        FormClose();
    }
    // FormClose runs first, so the settings are written before the dialog hides.
    QDialog::done(result);
}

void ConfigWindow::FormClose() {
    previewEngine_.Stop();
    previewTimer_.stop();
    // Stored under the title from the package's extra data, with the values read from the controls
    // as they stand.
    const Status written = services_.store.Write(saver_.Data.extra.Title, Values());
    if (!written) {
        // Printed to stderr and shown in a warning box; the exit code becomes 1 though the dialog
        // still closes.
        exitCode_ = 1;
        const QString why = QString::fromStdString(written.error().Text());
        std::fprintf(stderr, "tessaviro: the settings could not be saved: %s\n",
                     why.toLocal8Bit().constData());
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                        QStringLiteral("The settings could not be saved.\n\n%1").arg(why), QMessageBox::Ok,
                        this);
        box.exec();
    }
}

} // namespace tessaviro
