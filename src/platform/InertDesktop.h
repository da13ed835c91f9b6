#pragma once

#include "platform/Desktop.h"

#include <QRect>

namespace tessaviro {

// The desktop of a show that is not the saver on the real desktop (the exporter's
// film, the maker's preview): inert, so it never touches the real one. No pointer to
// follow, no wallpaper set (the show logs the change as not taken), no link opened, no
// screen captured (a start over the desktop starts over black), the password always
// fine, and no host window. Its monitors are what its owner says: none until then.
class InertDesktop final : public Desktop {
public:
    // One monitor: the canvas the show is composed on.
    void SetMonitor(const QRect& canvas) { plan_ = {canvas, std::nullopt, {}}; }

    Point PointerPosition() const override { return {}; }
    void SetPointerHidden(bool) override {}
    bool OpenLink(const QString&) override { return false; }
    void SetWallpaper(const QString& imagePath, bool,
                      std::function<void(const QString& imagePath)> onFailure) override {
        if (onFailure) {
            onFailure(imagePath);
        }
    }
    void WaitForWallpaper() override {}
    QImage CaptureScreen() override { return {}; }
    bool CheckPassword() override { return true; }
    MonitorPlan Monitors() const override { return plan_; }
    std::optional<uint32_t> SaverHostWindow() const override { return std::nullopt; }
    std::optional<QSize> ForeignWindowSize(uint32_t) const override { return std::nullopt; }
    bool EmbedInto(QWidget&, uint32_t, QSize) override { return false; }

private:
    MonitorPlan plan_;
};

} // namespace tessaviro
