// The framed list's header and footer widgets are drawn with their own palettes, and a reload in
// place keeps the view where it was.

#include "kit/app_theme.h"
#include "kit/framed_list.h"
#include "support/layout_check.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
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

class TextModel : public FramedListModel {
public:
    using FramedListModel::FramedListModel;
    int itemCount() const override { return int(m_texts.size()); }
    void update(const QStringList& texts) { updateItems(m_texts, texts); }
    void replace(const QStringList& texts) { replaceItems(m_texts, texts); }

protected:
    QString itemText(int i) const override { return m_texts.at(i); }
    QString itemToolTip(int i) const override { return m_texts.at(i); }

private:
    QStringList m_texts;
};

class FixedRows : public FramedListDelegate {
public:
    using FramedListDelegate::FramedListDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return rowSize(option, index, 30);
    }
};

QStringList texts(int count, const QList<int>& changed = {}) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << (changed.contains(i) ? QStringLiteral("new %1") : QStringLiteral("item %1")).arg(i);
    return out;
}

QList<int> rangeOf(const QSignalSpy& spy) {
    if (spy.isEmpty())
        return {};
    const QList<QVariant>& args = spy.first();
    // dataChanged gives two indices, rowsInserted and rowsRemoved a parent and two rows.
    if (args.at(0).canConvert<QModelIndex>() && args.at(1).canConvert<QModelIndex>() &&
        args.at(1).value<QModelIndex>().isValid())
        return {args.at(0).value<QModelIndex>().row(), args.at(1).value<QModelIndex>().row()};
    return {args.at(1).toInt(), args.at(2).toInt()};
}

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

    // A reload touches only the rows that differ and adds or takes rows at the end: the scroll
    // position, the current row and the header and footer widgets stay.
    void updateKeepsTheViewInPlace_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("changed");
        QTest::addColumn<QList<int>>("changedRows"); // dataChanged's first and last row
        QTest::addColumn<QList<int>>("removedRows");
        QTest::addColumn<QList<int>>("insertedRows");
        QTest::newRow("same") << 60 << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{};
        QTest::newRow("two rows changed")
            << 60 << QList<int>{10, 30} << QList<int>{11, 31} << QList<int>{} << QList<int>{};
        QTest::newRow("fewer") << 40 << QList<int>{} << QList<int>{} << QList<int>{41, 60} << QList<int>{};
        QTest::newRow("more, one changed")
            << 80 << QList<int>{5} << QList<int>{6, 6} << QList<int>{} << QList<int>{61, 80};
    }
    void updateKeepsTheViewInPlace() {
        QFETCH(int, count);
        QFETCH(QList<int>, changed);
        TextModel model;
        model.replace(texts(60));
        QWidget window;
        window.resize(400, 300);
        new QVBoxLayout(&window);
        auto* view = new FramedListView(&model);
        auto* delegate = new FixedRows(&model, view);
        view->setItemDelegate(delegate);
        window.layout()->addWidget(view);
        auto* header = new QLabel(QStringLiteral("Header"));
        auto* footer = new QLabel(QStringLiteral("Footer"));
        delegate->setEdgeWidgets(header, footer);
        view->setIndexWidget(model.index(0), header);
        view->setIndexWidget(model.index(model.footerRow()), footer);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test::settleLayout();
        view->verticalScrollBar()->setValue(600);
        const QModelIndex current = model.index(FramedListModel::rowOf(20));
        view->setCurrentIndex(current);
        const int scrolled = view->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.update(texts(count, changed));
        test::settleLayout();

        QCOMPARE(model.itemCount(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(model.index(FramedListModel::rowOf(i)).data().toString(), texts(count, changed).at(i));
        QTEST(rangeOf(dataChanged), "changedRows");
        QTEST(rangeOf(removed), "removedRows");
        QTEST(rangeOf(inserted), "insertedRows");
        QCOMPARE(reset.size(), 0);
        QCOMPARE(view->verticalScrollBar()->value(), scrolled);
        QCOMPARE(view->currentIndex(), current);
        QCOMPARE(view->indexWidget(model.index(0)), header);
        QCOMPARE(view->indexWidget(model.index(model.footerRow())), footer);
    }
};

QTEST_MAIN(FramedListTest)
#include "framed_list_test.moc"
