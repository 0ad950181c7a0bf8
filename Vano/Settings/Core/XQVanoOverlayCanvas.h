// The overlay editor's canvas without its widget: it stands for the output frame, holds the items and the
// selection it is bound to (the editor's array controller), draws the safe-area guides, the items in stacking
// order and the selection marks, records every change an item reports on the editor's undo manager under a
// name, and turns clicks, drags, arrow keys and drops into changes of the items or of the bound list. The
// widget (XQVanoOverlayView) forwards its size, input and drops here and paints with draw(). Points are canvas
// points, origin top left, y downward. Main thread only.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <unordered_map>

#include "Platform/IndexSet.h"
#include "Platform/UndoManager.h"
#include "Vano/Settings/Core/XQVanoOverlayItem.h"
#include "Vano/Style/XQAttributedString.h"

class QPainter;
class QTextDocument;

class XQVanoOverlayCanvas : public QObject {
    Q_OBJECT

public:
    // Which handle a drag holds.
    enum Corner { noCorner = 0, topLeftCorner = 1, topRightCorner = 2, bottomRightCorner = 3, bottomLeftCorner = 4 };
    // Lengths of the canvas in canvas points.
    static constexpr int kHandleSide = 5;      // drawn
    static constexpr int kHandleHitSide = 10;  // where a press takes the handle
    static constexpr qreal kMarkWidth = 1.5;   // the selection's outline
    // The editor's place for a new item without a point of its own, and the size of a new text box.
    static inline const QPointF kDefaultOrigin{double(0.4f), double(0.45f)};
    static inline const QSizeF kTextBoxSize{double(0.2f), double(0.1f)};
    static inline const QSizeF kImageSize{double(0.2f), double(0.2f)};
    // Colours of the guides, the centre lines and the selection.
    static QColor guideColor();
    static QColor centerLineColor();
    static QColor selectionColor();
    // Drawn under the selection's outline and handles, a point wider, so that they stand out on a dark frame.
    static QColor selectionEdgeColor();
    // A picture item whose picture cannot be read (no batch takes it: the pre-flight refuses it) is drawn as a
    // red box saying so.
    static QColor unusablePictureColor();
    static QColor unusablePictureEdgeColor();
    static QString unusablePictureText();

    struct BindingInfo {
        QPointer<QObject> observedObject;
        QString observedKeyPath;
        QVariantMap options;
    };
    struct DrawOptions {
        bool guides = true;     // safe-area guides and centre lines
        bool selection = true;  // outlines and handles of the selected items
        bool marks = true;      // pictures that cannot be read
    };

    explicit XQVanoOverlayCanvas(QObject* parent = nullptr);
    ~XQVanoOverlayCanvas() override;

    // The canvas's bounds (W × H); text is sized from the height.
    QSizeF size() const { return size_; }
    void setSize(const QSizeF& size);
    double frameHeight() const { return size_.height(); }
    // The editor window's history; null records nothing.
    void setUndoManager(Platform::UndoManager* undoManager) { undoManager_ = undoManager; }
    Platform::UndoManager* undoManager() const { return undoManager_; }

    // "itemsArray" (a list of items: a Platform::ObjectList property, such as an array controller's
    // "arrangedObjects") and "selectionIndexes" (a Platform::IndexSet property). A name already bound is unbound
    // first; other names are refused (false). Binding redraws.
    bool bind(const QString& binding, QObject* object, const QString& keyPath, const QVariantMap& options = {});
    void unbind(const QString& binding);
    std::optional<BindingInfo> infoForBinding(const QString& binding) const;

    const QList<XQVanoOverlayItemPtr>& itemsArray() const { return itemsArray_; }
    Platform::IndexSet selectionIndexes() const { return selectionIndexes_; }
    // Ignored when equal; otherwise stored and written to the bound selection. Does not redraw by itself.
    void setSelectionIndexes(const Platform::IndexSet& indexes);
    // Appends the item and observes its display-specific properties; removeItem stops that.
    void addItem(const XQVanoOverlayItemPtr& item);
    void removeItem(const XQVanoOverlayItemPtr& item);

    XQVanoTextOverlayItem* editingItem() const { return editingItem_.data(); }
    XQVanoOverlayItem* draggingItem() const { return draggingItem_.data(); }
    int draggingCorner() const { return draggingCorner_; }

    // Geometry. The canvas rectangle of normalised bounds (the bounds' origin is not added); the aspect fit of
    // content in a rectangle; a handle square of side n centred on a point.
    static QRectF scaledRectFromNormalizedInBounds(const QRectF& rect, const QRectF& bounds);
    static QRectF resizedRectForContentInBounds(const QSizeF& content, const QRectF& bounds);
    static QRectF rectCenteredOnPointWithSize(const QPointF& point, int side);
    QRectF canvasRectForItem(const XQVanoOverlayItem& item) const;
    // The corner points of a canvas rectangle by corner number.
    static QPointF cornerPoint(const QRectF& rect, int corner);

    // Draws the canvas over whatever the painter holds, its bounds at the painter's origin. Scaled pictures
    // and laid-out text are kept between draws until their item, its size or the canvas changes.
    void draw(QPainter& painter, const DrawOptions& options) const;
    void draw(QPainter& painter) const { draw(painter, DrawOptions{}); }

    // Left mouse down at a canvas point; opens the gesture's undo group (every mouse down does). A double click
    // (clickCount 2) on a text item answers that item to edit in place, the selection unchanged; otherwise a
    // handle of a selected item takes the drag, else the front-most item under the point becomes the selection
    // (with shift added to it), else the selection empties. Null unless a text item is to be edited.
    XQVanoTextOverlayItem* mouseDown(const QPointF& point, bool shift, int clickCount);
    // The pointer moved by delta canvas points with the button down: the dragged handle resizes its item (see
    // the corner table), or every selected item moves. Nothing is clamped.
    void mouseDragged(const QPointF& delta);
    // Ends the gesture: a dragged item left with a negative width or height is turned the right way round,
    // inside the gesture's undo group, so the effects engine does not skip it; then the group closes.
    void mouseUp();
    // Arrow keys move the selected items by one canvas point, five with shift: true when taken.
    bool keyDown(int key, bool shift);
    // The keyboard. Focus coming in by Tab (forward) or Shift+Tab selects the first or the last item when none is;
    // Tab and Shift+Tab then step the selection to the next or the previous item, one item selected: false when
    // there is none that way, and the focus moves on out of the canvas.
    void focusIn(bool forward);
    bool selectNextItem(bool forward);
    // Return edits the first selected text item in place: that item, or null.
    XQVanoTextOverlayItem* textItemForReturn() const;
    // What assistive tools read of an item: a text box by its text, tokens by their names ("Text Box" when it has
    // none), a picture as "Picture"; and where it lies, in shares of the frame.
    static QString accessibleName(const XQVanoOverlayItem& item);
    static QString accessibleDescription(const XQVanoOverlayItem& item);

    // Right mouse down: selects what lies under the point (every item under it, front-most last; with shift
    // added) and answers the normalised point, where items made from the context menu go.
    QPointF rightMouseDown(const QPointF& point, bool shift);

    // In-place editing: the item becomes the editing item (its text is not drawn; the widget's field editor
    // lies over it); the end writes the edited text back as the item's token string, each pill as "{{key}}".
    void beginEditingOfTextItem(XQVanoTextOverlayItem* item);
    void textDidEndEditing(const XQAttributedString& text);
    // The text item under a metadata key dragged over the point, made the selection; null when none.
    XQVanoTextOverlayItem* textItemForMetadataDragAt(const QPointF& point);
    // A metadata key dropped on the canvas itself: a new text box holding its token at the editor's place.
    bool dropMetadataKey(const QString& key);
    // Picture files dropped: one item each, in order, stepping down and to the right. Files that give no
    // picture add nothing and are named once in `why` and by picturesRefused; false when none gives one.
    bool dropImageFiles(const QStringList& paths, QString* why = nullptr);

signals:
    // Something shown changed: the widget repaints.
    void needsDisplay();
    // An item's display-specific property changed (by the user, or by undo or redo), after the step was recorded.
    void itemChanged(XQVanoOverlayItem* item, const QString& name);
    // Dropped files that gave no picture, and why, in the user's words.
    void picturesRefused(const QString& why);

private slots:
    void itemsBindingChanged();
    void selectionBindingChanged();

private:
    struct Observation {
        QMetaObject::Connection connection;
    };
    struct Binding {
        BindingInfo info;
        QMetaObject::Connection connection;
    };
    struct DrawCache {
        std::unique_ptr<QTextDocument> text;  // laid out for the item's current properties and the canvas height
        QImage scaled;                        // the picture at the size it was last drawn at
        qint64 scaledFrom = 0;                // the picture's cache key
    };

    void itemPropertyChanged(XQVanoOverlayItem* item, const QString& name, const QVariant& oldValue,
                             const QVariant& newValue);
    void addToBoundList(const XQVanoOverlayItemPtr& item);
    qsizetype indexOfItem(const XQVanoOverlayItem* item) const;
    void moveItem(XQVanoOverlayItem& item, const QPointF& step);
    void drawItem(QPainter& painter, const XQVanoOverlayItemPtr& item, const QRectF& rect, bool marks) const;
    static void drawUnusablePicture(QPainter& painter, const QRectF& box);

    QSizeF size_;
    QPointer<Platform::UndoManager> undoManager_;
    QList<XQVanoOverlayItemPtr> itemsArray_;
    Platform::IndexSet selectionIndexes_;
    QHash<QString, Binding> bindingInfo_;
    QHash<const XQVanoOverlayItem*, Observation> observations_;
    mutable std::unordered_map<const XQVanoOverlayItem*, DrawCache> drawCache_;
    QPointer<XQVanoTextOverlayItem> editingItem_;
    QPointer<XQVanoOverlayItem> draggingItem_;
    int draggingCorner_ = noCorner;
    bool gestureOpen_ = false;
};
