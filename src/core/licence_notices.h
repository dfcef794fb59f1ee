#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace talvix {

// One entry of the app's licence notices: a package and its paragraphs.
struct LicenceNotice {
    QString package;
    QStringList paragraphs;
};

// Adds a source of notices; it is asked only when the notices are listed.
void addLicenceNotices(std::function<QList<LicenceNotice>()> source);
// Every registered notice, in the order of registration.
QList<LicenceNotice> licenceNotices();
// Tests only: forget the registered sources.
void clearLicenceNoticesForTests();

} // namespace talvix
