// A generic plugin planted by the tests: Qt loads the ones QT_QPA_GENERIC_PLUGINS names while the application
// object is made.
#include "tests/support/planted/PlantedMarker.h"

#include <QGenericPlugin>

namespace {

const planted::Marker marker("generic");

} // namespace

class PlantedGeneric : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "planted.json")
public:
    QObject* create(const QString&, const QString&) override { return nullptr; }
};

#include "PlantedGeneric.moc"
