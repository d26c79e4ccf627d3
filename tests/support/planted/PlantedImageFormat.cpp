// A picture-format plugin planted by the tests: Qt loads every one of its folder to ask what it reads.
#include "tests/support/planted/PlantedMarker.h"

#include <QImageIOPlugin>

namespace {

const planted::Marker marker("imageformats");

} // namespace

class PlantedImageFormat : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "planted.json")
public:
    Capabilities capabilities(QIODevice*, const QByteArray&) const override { return {}; }
    QImageIOHandler* create(QIODevice*, const QByteArray& = QByteArray()) const override { return nullptr; }
};

#include "PlantedImageFormat.moc"
