#include "core/PhotoInfo.h"

#include <QFile>

namespace tessaviro::studio {

PhotoInfo ReadPhotoInfo(const QString& path) {
    (void)path;
    return {};
}

Result<std::vector<uint8_t>> PackedFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace tessaviro::studio
