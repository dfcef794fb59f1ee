// Planted: the second file of cards/, repeating two of first_card.cpp's file-local names.
#include <QJsonObject>
#include <QString>

namespace {

QJsonObject rule(const QString& name, const QString& port = "80") {
    return {{"name", name}, {"port", port}};
}

constexpr int kRowHeight = 40;

int kind(int x) {
    return x;
}

} // namespace

namespace talvix {

// Named namespaces may repeat names: the linker sees those.
int publicName2() {
    struct Rig {
        int rows = 1;
    };
    return Rig{}.rows + kind(kRowHeight) + rule("a").size();
}

} // namespace talvix
