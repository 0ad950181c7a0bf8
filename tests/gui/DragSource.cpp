// The journey's card reader: a small window at the given place that starts a drag of the given paths when it is
// pressed, as a file manager does, and stays two more seconds after the drop, since the target asks for the paths
// only after it.
//   DragSource X Y PATH...
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

class CardWindow : public QLabel {
public:
    explicit CardWindow(QList<QUrl> urls) : urls_(std::move(urls)) {
        setText(QStringLiteral("CARD"));
        setAlignment(Qt::AlignCenter);
        setStyleSheet(QStringLiteral("background: #3a6; color: white; font: bold 20px;"));
        setAccessibleName(QStringLiteral("Journey Card"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        auto* data = new QMimeData;
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("drop %s\n", action == Qt::IgnoreAction ? "ignored" : "accepted");
        std::fflush(stdout);
        QTimer::singleShot(2000, qApp, &QCoreApplication::quit);
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: DragSource X Y PATH...\n");
        return 2;
    }
    QList<QUrl> urls;
    for (int i = 3; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    CardWindow window(urls);
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt(), 160, 80);
    window.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
