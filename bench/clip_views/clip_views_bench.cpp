// Scrolls the clip list or the thumbnail collection over many clips (5,000 by default) on the offscreen
// platform, a viewport at a time through the first screens, then jumps to the end and back to the middle.
// Arguments: clips, screens, "list" or "tiles". Prints: how many item views are in the view tree at most beyond those
// the visible rectangle meets, how many were built in all, the time to build one (median, 90th percentile and highest:
// the first pays for fonts and styles), and the resident memory after the clips were made, after the view took them,
// and after the scrolling, with the growth per clip held and per view built.
#include <unistd.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"

namespace {

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::vector<double> buildTimes;

template <typename Base>
class Timed : public Base {
protected:
    QObject* makeView() override {
        const auto start = std::chrono::steady_clock::now();
        QObject* view = Base::makeView();
        buildTimes.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return view;
    }
};

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

struct Result {
    int maxExtraInTree = 0;
    int built = 0;
    double medianBuildMs = 0, p90BuildMs = 0, highestBuildMs = 0;
    double clipsMiB = 0, heldMiB = 0, scrolledMiB = 0;
};

// The views in the tree beyond those whose records meet the visible rectangle.
int extraInTree(const XQVanoCollectionViewModel& model, const QRectF& visible) {
    int inTree = 0, meeting = 0;
    for (const auto& record : model.layoutCache()) {
        if (!record.controller) continue;
        if (model.isViewInTree(record.controller.get())) ++inTree;
        if (record.bounds.intersects(visible) && record.controller->size().height() > 0) ++meeting;
    }
    return inTree - meeting;
}

template <typename View>
Result run(int clipCount, int screens, const std::function<void(View&)>& setUp) {
    Result result;
    buildTimes.clear();
    const double before = residentMiB();
    Platform::ObjectList clips;
    QImage thumbnail(160, 90, QImage::Format_RGB32);
    for (int i = 0; i < clipCount; ++i) {
        auto clip = std::make_shared<XQVanoSourceClipItem>();
        clip->setClipitem(
            XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(QStringLiteral("/media/clip%1.mov").arg(i))));
        // Each clip its own picture, as the loader makes them.
        thumbnail.fill(QColor::fromHsv(i % 360, 160, 200));
        clip->setThumbnailImage(thumbnail.copy());
        clips.append(clip);
    }
    result.clipsMiB = residentMiB() - before;

    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new View;
    area.setWidget(view);
    view->awakeFromNib();
    setUp(*view);
    area.resize(900, 700);
    area.show();
    const double shown = residentMiB();
    for (const auto& clip : clips) view->model().addItem(clip);
    settle();
    result.heldMiB = residentMiB() - shown;
    const auto visible = [&] { return QRectF(0, area.verticalScrollBar()->value(), view->width(), 700); };
    result.maxExtraInTree = extraInTree(view->model(), visible());
    QScrollBar* bar = area.verticalScrollBar();
    std::vector<int> positions;
    for (int screen = 1; screen <= screens; ++screen) positions.push_back(screen * 700);
    positions.push_back(bar->maximum());
    positions.push_back(bar->maximum() / 2);
    for (int position : positions) {
        bar->setValue(position);
        settle();
        result.maxExtraInTree = std::max(result.maxExtraInTree, extraInTree(view->model(), visible()));
    }
    result.scrolledMiB = residentMiB() - shown - result.heldMiB;
    result.built = int(buildTimes.size());
    std::vector<double> sorted = buildTimes;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
        result.medianBuildMs = sorted[sorted.size() / 2];
        result.p90BuildMs = sorted[sorted.size() * 9 / 10];
        result.highestBuildMs = sorted.back();
    }
    return result;
}

void print(const char* name, int clips, const Result& r) {
    std::printf(
        "%s: %d clips, extra views in tree at most %d, views built %d, build ms median %.3f 90th %.3f highest %.3f, "
        "clips made %.1f MiB, taken by the view %.1f MiB (%.1f KiB per clip), scrolling %.1f MiB (%.1f KiB per "
        "view built)\n",
        name, clips, r.maxExtraInTree, r.built, r.medianBuildMs, r.p90BuildMs, r.highestBuildMs, r.clipsMiB, r.heldMiB,
        r.heldMiB * 1024 / clips, r.scrolledMiB, r.built ? r.scrolledMiB * 1024 / r.built : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int clips = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int screens = argc > 2 ? std::atoi(argv[2]) : 20;
    // One view per process keeps each one's memory apart from what the other freed.
    const QString which = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("list");
    if (which == "list")
        print("list", clips, run<XQVanoClipListCollectionView>(clips, screens, [](XQVanoClipListCollectionView& view) {
                  XQVanoCollectionViewModel* list = &view.model();
                  view.model().registerViewControllerClass(
                      [list] {
                          auto row = std::make_shared<Timed<XQVanoClipListRowController>>();
                          row->setCollection(list);
                          return row;
                      },
                      XQVanoSourceClipItem::staticMetaObject);
              }));
    else
        print("tiles", clips,
              run<XQVanoClipThumbCollectionView>(clips, screens, [](XQVanoClipThumbCollectionView& view) {
                  view.model().registerViewControllerClass(
                      [] { return std::make_shared<Timed<XQVanoThumbnailTileController>>(); },
                      XQVanoSourceClipItem::staticMetaObject);
              }));
    return 0;
}
