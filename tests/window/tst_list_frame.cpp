// SPDX-License-Identifier: MIT
// The list's frame at the scale factor the test runs with (QT_SCALE_FACTOR; the suite runs it at 1, 1.25,
// 1.5, 1.75 and 2): the list lies inside the client area and every side of its frame owns whole device
// pixel of the frame's colour, between the contents and the window around it.

#include "window_fixture.h"

#include <QImage>
#include <QPixmap>
#include <QtTest>
#include <cmath>

namespace {

// The device pixels whose centres lie in [from, to) device units.
std::pair<int, int> pixels_in(qreal from, qreal to) {
    return {static_cast<int>(std::ceil(from - 0.5)), static_cast<int>(std::ceil(to - 0.5)) - 1};
}

} // namespace

class TestListFrame : public QObject {
    Q_OBJECT

private slots:
    void frame_is_drawn_whole_data();
    void frame_is_drawn_whole();
};

void TestListFrame::frame_is_drawn_whole_data() {
    QTest::addColumn<QSize>("requested");
    QTest::newRow("smallest") << QSize(1, 1);
    QTest::newRow("odd size") << QSize(601, 401);
    QTest::newRow("even size") << QSize(600, 400);
}

void TestListFrame::frame_is_drawn_whole() {
    QFETCH(QSize, requested);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->resize(requested);
    f.add({f.file(QStringLiteral("a"), 1), f.file(QStringLiteral("b"), 2)});

    const QRect list = f.list()->geometry();
    QVERIFY(f.window->rect().contains(list));
    const qreal ratio = f.window->devicePixelRatioF();
    const QImage shot = f.window->grab().toImage();
    QCOMPARE(shot.size(), (QSizeF(f.window->size()) * ratio).toSize());

    const int band = f.list()->frameWidth();
    QVERIFY(band >= 1);
    // The frame's colour is what its left side shows; the contents are the list's base colour.
    const auto [left_first, left_last] = pixels_in(list.left() * ratio, (list.left() + band) * ratio);
    const int mid_y = static_cast<int>((list.top() + list.height() / 2) * ratio);
    const int mid_x = static_cast<int>((list.left() + list.width() / 2) * ratio);
    const QColor colour = shot.pixelColor(left_first, mid_y);
    QVERIFY(colour != f.list()->palette().color(QPalette::Base));
    QVERIFY(colour != f.window->palette().color(QPalette::Window));

    const qreal right = (list.left() + list.width()) * ratio;
    const qreal bottom = (list.top() + list.height()) * ratio;
    const struct Side {
        const char* name;
        std::pair<int, int> pixels;
        bool vertical;
    } sides[] = {
        {"left", {left_first, left_last}, true},
        {"right", pixels_in(right - band * ratio, right), true},
        {"top", pixels_in(list.top() * ratio, (list.top() + band) * ratio), false},
        {"bottom", pixels_in(bottom - band * ratio, bottom), false},
    };
    for (const Side& side : sides) {
        QVERIFY2(side.pixels.first <= side.pixels.second, side.name);
        QStringList shown;
        bool drawn = false;
        for (int p = side.pixels.first; p <= side.pixels.second; ++p) {
            const QColor c = side.vertical ? shot.pixelColor(p, mid_y) : shot.pixelColor(mid_x, p);
            shown.append(QStringLiteral("%1 %2").arg(p).arg(c.name()));
            drawn = drawn || c == colour;
        }
        // At least one whole device pixel of the band shows the frame's line.
        QVERIFY2(drawn, qPrintable(QStringLiteral("%1 side at ratio %2 shows %3, no %4")
                                       .arg(QString::fromLatin1(side.name))
                                       .arg(ratio)
                                       .arg(shown.join(QStringLiteral(", ")), colour.name())));
    }
}

QTEST_MAIN(TestListFrame)
#include "tst_list_frame.moc"
