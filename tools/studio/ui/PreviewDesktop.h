#pragma once

#include "platform/Desktop.h"

#include <QRect>

namespace tessaviro::studio {

// The desktop a show inside the maker's window sees: inert, so a preview never touches
// the real one. No wallpaper is set, no link opens, the screen is never captured (a
// start over the desktop starts over black), the password is always fine, and there
// is one monitor, the canvas.
class PreviewDesktop final : public Desktop {
public:
    void SetMonitor(const QRect& canvas) { monitor_ = canvas; }

    Point PointerPosition() const override { return {}; }
    void SetPointerHidden(bool) override {}
    bool OpenLink(const QString&) override { return false; }
    void SetWallpaper(const QString& imagePath, bool,
                      std::function<void(const QString& imagePath)> onFailure) override;
    void WaitForWallpaper() override {}
    QImage CaptureScreen() override { return {}; }
    bool CheckPassword() override { return true; }
    MonitorPlan Monitors() const override { return {monitor_, std::nullopt, {}}; }
    std::optional<uint32_t> SaverHostWindow() const override { return std::nullopt; }
    std::optional<QSize> ForeignWindowSize(uint32_t) const override { return std::nullopt; }
    bool EmbedInto(QWidget&, uint32_t, QSize) override { return false; }

private:
    QRect monitor_{0, 0, 1920, 1080};
};

} // namespace tessaviro::studio
