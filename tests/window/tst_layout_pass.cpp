// SPDX-License-Identifier: MIT
// The layout pass on its own: the places it gives at a few client sizes, from the designed places or from
// those of an earlier pass, and the steps it leaves alone when their length would be negative.

#include "window/layout_pass.h"

#include <QtTest>

Q_DECLARE_METATYPE(quorbel::Placement)

namespace {

// The places of a pass, field by field, so that a failure names the one that differs.
QStringList describe(const quorbel::Placement& p) {
    const auto rect = [](const char* name, const QRect& r) {
        return QStringLiteral("%1 %2,%3 %4x%5")
            .arg(QString::fromLatin1(name))
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    return {rect("prgProgress", p.prgProgress),
            rect("chkSI", p.chkSI),
            rect("lstFiles", p.lstFiles),
            rect("fmeLeft", p.fmeLeft),
            rect("fmeCenter", p.fmeCenter),
            rect("fmeRight", p.fmeRight),
            QStringLiteral("file column %1").arg(p.file_column_width)};
}

quorbel::Placement after(QSize client, quorbel::Placement from = {}) {
    quorbel::layout_pass(client, from);
    return from;
}

quorbel::Placement places(QRect prg, QRect chk, QRect lst, QRect left, QRect center, QRect right, int column) {
    return {prg, chk, lst, left, center, right, column};
}

} // namespace

class TestLayoutPass : public QObject {
    Q_OBJECT

private slots:
    void places_at_client_sizes_data();
    void places_at_client_sizes();
};

void TestLayoutPass::places_at_client_sizes_data() {
    QTest::addColumn<quorbel::Placement>("start");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<quorbel::Placement>("expected");

    const quorbel::Placement designed;
    const quorbel::Placement wide = after({1000, 400});
    QTest::newRow("smallest") << designed << QSize(489, 251)
                              << places({48, 4, 432, 17}, {424, 4, 65, 17}, {8, 24, 473, 162}, {8, 210, 161, 41},
                                        {168, 210, 153, 41}, {320, 186, 169, 65}, 327);
    QTest::newRow("odd width drops the half")
        << designed << QSize(490, 251)
        << places({48, 4, 433, 17}, {425, 4, 65, 17}, {8, 24, 474, 162}, {8, 210, 161, 41}, {168, 210, 153, 41},
                  {321, 186, 169, 65}, 328);
    QTest::newRow("width 1000") << designed << QSize(1000, 400)
                                << places({48, 4, 943, 17}, {935, 4, 65, 17}, {8, 24, 984, 311}, {8, 359, 161, 41},
                                          {423, 359, 153, 41}, {831, 335, 169, 65}, 838);
    // Narrower than the file column's allowance: the list and the bar follow, the column keeps its width.
    QTest::newRow("column would be negative")
        << wide << QSize(100, 400)
        << places({48, 4, 43, 17}, {35, 4, 65, 17}, {8, 24, 84, 311}, {8, 359, 161, 41}, {-26, 359, 153, 41},
                  {-69, 335, 169, 65}, 838);
    // A minimised window's client area: every length that would be negative keeps its earlier value; the
    // places still follow the edges.
    QTest::newRow("nothing left") << wide << QSize(0, 0)
                                  << places({48, 4, 943, 17}, {-65, 4, 65, 17}, {8, 24, 984, 311}, {8, -41, 161, 41},
                                            {-76, -41, 153, 41}, {-169, -65, 169, 65}, 838);
    QTest::newRow("too low for the list") << wide << QSize(600, 50)
                                          << places({48, 4, 543, 17}, {535, 4, 65, 17}, {8, 24, 584, 311},
                                                    {8, 9, 161, 41}, {223, 9, 153, 41}, {431, -15, 169, 65}, 438);
    QTest::newRow("restored after minimising") << after({0, 0}, wide) << QSize(1000, 400) << wide;
}

void TestLayoutPass::places_at_client_sizes() {
    QFETCH(quorbel::Placement, start);
    QFETCH(QSize, client);
    QFETCH(quorbel::Placement, expected);
    QCOMPARE(describe(after(client, start)), describe(expected));
}

QTEST_MAIN(TestLayoutPass)
#include "tst_layout_pass.moc"
