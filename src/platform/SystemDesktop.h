#pragma once

#include "platform/Desktop.h"
#include "platform/WallpaperApplier.h"

namespace tessaviro {

// The desktop the saver really runs on: Qt's pointer and URL handling, the desktop's
// own wallpaper tool (run off the main thread), and the X11 screen.
class SystemDesktop final : public Desktop {
public:
    SystemDesktop();

    Point PointerPosition() const override;
    void SetPointerHidden(bool hidden) override;
    bool OpenLink(const QString& link) override;
    void SetWallpaper(const QString& imagePath, bool stretched,
                      std::function<void(const QString& imagePath)> onFailure) override;
    void WaitForWallpaper() override;
    QImage CaptureScreen() override;
    bool CheckPassword() override;
    MonitorPlan Monitors() const override;
    std::optional<uint32_t> SaverHostWindow() const override;
    std::optional<QSize> ForeignWindowSize(uint32_t windowId) const override;
    bool EmbedInto(QWidget& widget, uint32_t hostWindowId, QSize size) override;

private:
    WallpaperApplier wallpaper_;
    // Every request comes from the one saver window with the same report.
    std::function<void(const QString&)> onWallpaperFailure_;
};

} // namespace tessaviro
