#include "kit/kit_assets.h"

#include "core/crash_log.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>
#include <QtGlobal>

// The resource initialiser must be called outside any namespace; the library is static, so
// nothing would pull the compiled resources in otherwise.
static void initAssetResources() {
    Q_INIT_RESOURCE(assets);
}

namespace talvix {

void ensureKitAssets() {
    static bool done = false;
    if (done)
        return;
    done = true;
    initAssetResources();
    const char* files[] = {
        ":/assets/fonts/Sora-Regular.otf",
        ":/assets/fonts/Sora-SemiBold.otf",
        ":/assets/fonts/Sora-Bold.otf",
        ":/assets/fonts/Roboto-Regular.ttf",
        ":/assets/fonts/Roboto-Medium.ttf",
        ":/assets/fonts/Roboto-Bold.ttf",
        ":/assets/icons/MaterialIcons-Regular.ttf",
        ":/assets/icons/MaterialIconsOutlined-Regular.ttf",
    };
    for (const char* file : files) {
        // The fonts are stored uncompressed: read in place from the program's own pages, only
        // the glyphs drawn come into memory, where a copy of each whole font would stay resident.
        const QResource resource(QString::fromLatin1(file));
        const bool inPlace =
            resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression;
        const int id = inPlace
                           ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                 reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())))
                           : QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        if (id < 0)
            CrashLog::record(QStringLiteral("drawing"), QStringLiteral("could not load font %1").arg(file));
    }
}

} // namespace talvix
