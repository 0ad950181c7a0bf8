// The rules of the window's batch progress bars: one thin bar per progress delegate, in the order they were
// added, each 2 points high and as long as its delegate's progress of the view's width, the first at the
// bottom. A progress delegate is any object with a notifying float property "progress" (0 to 1), such as a
// window's scheduler. Main thread only.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

class XQVanoBatchProgressBars : public QObject {
    Q_OBJECT

public:
    static constexpr double barHeight = 2;
    // "#227", the short form of #222277.
    static inline const QColor barColor = QColor(0x22, 0x22, 0x77);
    // "#227" cannot be told from a dark window: in the dark look the bars take the same blue lightened until it
    // stands out from the window as clearly as "#227" does from a light one.
    static inline const QColor darkAppearanceBarColor = QColor(0x7a, 0x8c, 0xff);
    static QColor barColorFor(bool darkAppearance) { return darkAppearance ? darkAppearanceBarColor : barColor; }

    explicit XQVanoBatchProgressBars(QObject* parent = nullptr);
    ~XQVanoBatchProgressBars() override;

    // Adds and observes a delegate not held yet; a delegate added twice, or one without a notifying "progress",
    // is refused (false). A delegate that goes away leaves by itself.
    bool addProgressDelegate(QObject* delegate);
    void removeProgressDelegate(QObject* delegate);
    void removeAllProgressDelegates();
    QList<QObject*> progressDelegates() const;

    // No width of its own; 2 points of height per delegate.
    double intrinsicHeight() const { return barHeight * double(delegates_.size()); }
    // Where the bars are filled in a view of this size, in y-down coordinates: bar i lies 2 × i points above
    // the bottom edge. A bar with nothing done has no width (and is not listed).
    QList<QRectF> barRects(const QSizeF& bounds) const;

signals:
    // A delegate's progress changed, or one came or went.
    void needsDisplay();
    // The number of bars changed.
    void intrinsicSizeChanged();

private:
    struct Delegate {
        QPointer<QObject> object;
        const QObject* identity = nullptr;  // compared after the object has gone
        QMetaObject::Connection observation;
        QMetaObject::Connection destruction;
    };
    void dropDelegate(const QObject* identity);

    QList<Delegate> delegates_;
};
