// Small containers that give the dark windows one look: an outline with the style sheet's selection colour, a
// split view with a gradient divider, a table header with styled titles on a translucent band, a sheet, a
// clear clip view and an about window that any click or key closes.
#pragma once

#include <QColor>
#include <QDialog>
#include <QHeaderView>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QSplitter>
#include <QTreeView>

#include "Vano/Style/XQTextAttributes.h"

// Selected rows are filled with the selection colour and nothing else: no colour, no highlight.
class XQVanoDarkOutlineView : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor)
public:
    explicit XQVanoDarkOutlineView(QWidget* parent = nullptr);

    // Takes the selection colour from the style sheet (none when it has none).
    void awakeFromNib();

    QColor selectionColor() const;
    void setSelectionColor(const QColor& color);

    // Fills each selected row among those that meet the clip rectangle (viewport coordinates).
    void highlightSelectionInClipRect(QPainter& painter, const QRect& clipRect) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QMutex selectionColorMutex_;
    QColor selectionColor_;
};

class XQDarkSplitView : public QSplitter {
    Q_OBJECT
public:
    using QSplitter::QSplitter;

    // The border gradient, clear at the bottom to faint white at the top, and nothing else.
    void drawDividerInRect(QPainter& painter, const QRectF& rect) const;

protected:
    QSplitterHandle* createHandle() override;
};

// One header section's title, drawn with the style sheet's text attributes for its style class.
class XQVanoTableHeaderCell : public QObject {
    Q_OBJECT
    Q_PROPERTY(XQTextAttributes text READ text WRITE setText)
public:
    explicit XQVanoTableHeaderCell(const QString& title, QObject* parent = nullptr);
    static XQVanoTableHeaderCell* initTextCell(const QString& title, QObject* parent = nullptr) {
        return new XQVanoTableHeaderCell(title, parent);
    }

    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const XQTextAttributes& text() const { return text_; }
    void setText(const XQTextAttributes& text) { text_ = text; }

    // Where the title goes: 15 in from the left and right, 10 down from the top.
    static QRectF titleRectForFrame(const QRectF& frame);
    // Only the title: no separators, no sort marks, no background.
    void drawWithFrameInView(QPainter& painter, const QRectF& frame, const QWidget* view) const;

private:
    QString title_;
    XQTextAttributes text_;
};

// A see-through header: a translucent band behind the first column and each section's cell over it.
class XQVanoTableHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit XQVanoTableHeaderView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    // The section's cell, kept by the header (made from the model's title on first use).
    XQVanoTableHeaderCell* headerCell(int logicalIndex);
    void setHeaderCell(int logicalIndex, XQVanoTableHeaderCell* cell);

    bool isOpaque() const { return false; }
    // When placed in a plain container (not a subclass), that container stops drawing its background.
    void viewDidMoveToSuperview();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QMap<int, QPointer<XQVanoTableHeaderCell>> cells_;
};

// A window-modal dialog with the sheet's background and the dark appearance.
class XQVanoSheet : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
public:
    explicit XQVanoSheet(QWidget* parent = nullptr);
    void awakeFromNib();
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
};

// A clip view that draws no background of its own.
class XQVanoClipView : public QWidget {
    Q_OBJECT
public:
    explicit XQVanoClipView(QWidget* parent = nullptr);
    void awakeFromNib();
};

// A frameless, see-through window above the others, closed by any click in it or any key, but not by another
// window becoming active.
class XQAboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit XQAboutWindow(const QRect& contentRect, QWidget* parent = nullptr);
    void cleanupAndDie();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
