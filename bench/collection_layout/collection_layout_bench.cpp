// Times the collection view's layout pass: the flow layout alone, and the view model's whole pass (reading each
// controller's size and paddings, laying out, writing the records), over 5,000, 20,000 and 80,000 tiles of
// 100 x 80 in a 650-wide view, every 40th with a padding above. Prints the median and the range of the passes
// of each size, and the median per item.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "Vano/MainWindow/Core/XQVanoCollectionLayout.h"
#include "Vano/MainWindow/Core/XQVanoCollectionViewModel.h"

namespace {

class BenchItem : public QObject {
    Q_OBJECT
};

class BenchHost : public XQVanoCollectionViewHost {
public:
    double frameWidth() const override { return 650; }
    QRectF bounds() const override { return QRectF(0, 0, 650, 400); }
    QRectF visibleRect() const override { return bounds(); }
    void addControllerView(XQVanoCollectionItemViewController&) override {}
    void removeControllerView(XQVanoCollectionItemViewController&) override {}
    void placeControllerView(XQVanoCollectionItemViewController&, const QRectF&) override {}
    void setMinimumContentHeight(double) override {}
    void setNeedsUpdateConstraints() override {}
    void setNeedsDisplay() override {}
    void layoutSubtreeNow() override {}
    void scrollRectToVisible(const QRectF&) override {}
    void showBoundingBox(const QRectF&) override {}
    void hideBoundingBox() override {}
};

struct Timing {
    double median, lowest, highest;
};

Timing time(int rounds, const std::function<void()>& pass) {
    std::vector<double> milliseconds;
    pass();  // warm
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    return {milliseconds[milliseconds.size() / 2], milliseconds.front(), milliseconds.back()};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("%-8s %-12s %12s %12s %12s %14s\n", "items", "pass", "median ms", "lowest ms", "highest ms",
                "ns per item");
    for (const int count : {5000, 20000, 80000}) {
        const int rounds = count == 80000 ? 51 : 201;
        QList<XQVanoFlowLayoutItem> metrics;
        for (int i = 0; i < count; ++i) metrics.append({QSizeF(100, 80), i % 40 == 0 ? 30.0 : 0.0, 0});
        volatile qsizetype sink = 0;
        const Timing flow = time(rounds, [&] { sink = sink + XQVanoFlowLayout(650, 10, 10, metrics).size(); });

        BenchHost host;
        XQVanoCollectionViewModel model;
        model.setHost(&host);
        // Sized when made: a size set later lays the view out again at once, as it should while shown.
        model.registerViewControllerClass(
            [] {
                auto controller = std::make_shared<XQVanoCollectionItemViewController>();
                controller->setSize(QSizeF(100, 80));
                return controller;
            },
            BenchItem::staticMetaObject);
        std::vector<std::shared_ptr<BenchItem>> items;
        for (int i = 0; i < count; ++i) {
            items.push_back(std::make_shared<BenchItem>());
            model.addItem(items.back());
            if (i % 40 == 0) model.controllerForItem(items.back().get())->setPaddingTop(30);
        }
        const Timing pass = time(rounds, [&] { model.updateLayoutCache(); });

        for (const auto& [name, timing] : {std::pair{"flow layout", flow}, std::pair{"view model", pass}}) {
            std::printf("%-8d %-12s %12.3f %12.3f %12.3f %14.1f\n", count, name, timing.median, timing.lowest,
                        timing.highest, timing.median * 1e6 / count);
        }
    }
    return 0;
}

#include "collection_layout_bench.moc"
