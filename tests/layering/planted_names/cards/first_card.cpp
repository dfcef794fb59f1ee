// Planted: file-local names that repeat in cards/second_card.cpp.
#include <QJsonObject>
#include <QString>

namespace talvix {
namespace {

constexpr int kRowHeight = 32;

QJsonObject rule(const char* type, const QString& value) {
    return {{"type", type}, {"value", value}};
}

struct Rig {
    int rows = 0;
};

// "kind" in a comment is no name of this file.
const char* const kLabel = "kind";

} // namespace

int publicName() {
    return kRowHeight;
}

} // namespace talvix
