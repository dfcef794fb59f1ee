// The framed list's header and footer widgets are drawn with their own palettes.

#include "kit/app_theme.h"
#include "kit/framed_list.h"
#include "support/layout_check.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;

namespace {

class EmptyModel : public FramedListModel {
public:
    using FramedListModel::FramedListModel;
    int itemCount() const override { return 0; }

protected:
    QString itemText(int) const override { return {}; }
    QString itemToolTip(int) const override { return {}; }
};

QLabel* mutedLabel(const QString& text) {
    auto* label = new QLabel(text);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, shield().muted);
    label->setPalette(p);
    return label;
}

} // namespace

class FramedListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::instance().install(qApp); }

    void edgeWidgetsKeepTheirMutedText_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void edgeWidgetsKeepTheirMutedText() {
        QFETCH(bool, dark);
        AppTheme::instance().setDark(dark, false);
        EmptyModel model;
        QWidget window;
        window.resize(600, 300);
        auto* view = new FramedListView(&model, &window);
        auto* delegate = new FramedListDelegate(&model, view);
        view->setItemDelegate(delegate);
        new QVBoxLayout(&window);
        window.layout()->addWidget(view);
        QLabel* header = mutedLabel(QStringLiteral("No threats need your attention."));
        QLabel* footer = mutedLabel(QStringLiteral("0 items"));
        delegate->setEdgeWidgets(header, footer);
        view->setIndexWidget(model.index(0), header);
        view->setIndexWidget(model.index(model.footerRow()), footer);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test::settleLayout();
        QVERIFY(header->isVisible() && footer->isVisible());
        const QStringList found = test::layoutFindings(&window).filter(QStringLiteral("colour:"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        AppTheme::instance().setDark(true, false);
    }
};

QTEST_MAIN(FramedListTest)
#include "framed_list_test.moc"
