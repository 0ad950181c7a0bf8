/*
 * Draws a list of overlay items scaled to the canvas and turns mouse, key and drop input into
 * changes of their bounds, which are shares of the canvas size, or of their text. Items and
 * selection arrive through two bindings. The canvas listens to each item it holds, and one handler
 * drops stale layouts, records undo steps and asks for a repaint. A mouse gesture runs from
 * mouseDown() through mouseDragged() to mouseUp(), which share the dragged item, its corner and an
 * open undo group. Layouts and scaled pictures are cached by item address until the item leaves
 * the list.
 */
#include "Vano/Settings/Core/XQVanoOverlayCanvas.h"

#include <QMetaProperty>
#include <QPaintDevice>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Frameworks/XQVKTranscode/XQVKOverlayDrawing.h"
#include "Platform/ArrayController.h"
#include "Vano/Pipeline/KJTemplate.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"

namespace {

const QString kItemsArrayBinding = QStringLiteral("itemsArray");
const QString kSelectionIndexesBinding = QStringLiteral("selectionIndexes");

// A change of bounds counts as a move when the top left corner differs and as a resize otherwise:
// a box that stays at (0.1, 0.1) while its width goes from 0.2 to 0.3 is resized. A property not
// listed here gets an empty name.
QString actionNameForChange(const QString& name, const QVariant& oldValue, const QVariant& newValue) {
    if (name == QLatin1String("bounds")) {
        const QRectF before = oldValue.toRectF(), after = newValue.toRectF();
        if (before.topLeft() != after.topLeft()) return QStringLiteral("Move Overlay");
        return QStringLiteral("Resize Overlay");
    }
    if (name == QLatin1String("tokenString")) return QStringLiteral("Typing");
    if (name == QLatin1String("textAlignment")) return QStringLiteral("Set Text Alignment");
    if (name == QLatin1String("fontName")) return QStringLiteral("Set Font");
    if (name == QLatin1String("fontColor")) return QStringLiteral("Set Text Color");
    if (name == QLatin1String("backgroundColor")) return QStringLiteral("Set Background Color");
    if (name == QLatin1String("fontSizePercentage")) return QStringLiteral("Set Text Size");
    return QString();
}

// Only these two classes draw content.
bool isExactly(const XQVanoOverlayItem& item, const QMetaObject& type) { return item.metaObject() == &type; }

// Rounds to single precision as the stored values are. Through a volatile: GCC 12's vectoriser drops a plain
// double(float(x)) it merges into a vector division at -O2.
double single(double value) {
    volatile float rounded = float(value);
    return double(rounded);
}

}  // namespace

QColor XQVanoOverlayCanvas::guideColor() { return QColor::fromRgbF(1, 1, 1, 0.4f); }
QColor XQVanoOverlayCanvas::centerLineColor() { return QColor(Qt::cyan); }
QColor XQVanoOverlayCanvas::selectionColor() { return QColor::fromRgbF(0.15f, 0.15f, 0.53f, 1); }
QColor XQVanoOverlayCanvas::selectionEdgeColor() { return QColor(235, 240, 255, 230); }
QColor XQVanoOverlayCanvas::unusablePictureColor() { return QColor(160, 20, 20, 150); }
QColor XQVanoOverlayCanvas::unusablePictureEdgeColor() { return QColor(255, 90, 90); }
QString XQVanoOverlayCanvas::unusablePictureText() { return QStringLiteral("This picture cannot be read"); }

XQVanoOverlayCanvas::XQVanoOverlayCanvas(QObject* parent) : QObject(parent) {}

XQVanoOverlayCanvas::~XQVanoOverlayCanvas() {
    for (const QString& binding : bindingInfo_.keys()) QObject::disconnect(bindingInfo_[binding].connection);
    for (const Observation& observation : std::as_const(observations_)) QObject::disconnect(observation.connection);
}

void XQVanoOverlayCanvas::setSize(const QSizeF& size) {
    if (size == size_) return;
    // Text is laid out for kOverlayLayoutHeight whatever the size; pictures are scaled again when drawn at
    // another size.
    size_ = size;
    emit needsDisplay();
}

// ---- bindings

bool XQVanoOverlayCanvas::bind(const QString& binding, QObject* object, const QString& keyPath,
                               const QVariantMap& options) {
    if (binding != kItemsArrayBinding && binding != kSelectionIndexesBinding) return false;
    // The old binding goes before the new object is checked, so binding to null or to a property
    // that does not exist leaves the name unbound.
    if (bindingInfo_.contains(binding)) unbind(binding);
    if (!object) return false;
    // The key path is looked up as one property name of the object; a path with dots is not
    // followed and the bind fails.
    const int propertyIndex = object->metaObject()->indexOfProperty(keyPath.toLatin1().constData());
    if (propertyIndex < 0) return false;
    const QMetaProperty property = object->metaObject()->property(propertyIndex);
    Binding entry{BindingInfo{object, keyPath, options}, {}};
    // A property without a notify signal is bound too, but then only the value read below comes
    // in. The slots are found by their names as text, so renaming one of them without changing its
    // string here would break the connection without a compile error.
    if (property.hasNotifySignal()) {
        const char* slot = binding == kItemsArrayBinding ? "itemsBindingChanged()" : "selectionBindingChanged()";
        entry.connection = QObject::connect(object, property.notifySignal(), this,
                                            metaObject()->method(metaObject()->indexOfSlot(slot)));
    }
    bindingInfo_.insert(binding, entry);
    // The signal reports later changes only, so the present value is fetched once here. The entry
    // has to be in bindingInfo_ by now, because both slots look it up there.
    if (binding == kItemsArrayBinding) {
        itemsBindingChanged();
    } else {
        selectionBindingChanged();
    }
    emit needsDisplay();
    return true;
}

void XQVanoOverlayCanvas::unbind(const QString& binding) {
    const auto found = bindingInfo_.find(binding);
    if (found == bindingInfo_.end()) return;
    QObject::disconnect(found->connection);
    // Only the updates stop; the items and the selection already read stay on the canvas.
    bindingInfo_.erase(found);
    emit needsDisplay();
}

std::optional<XQVanoOverlayCanvas::BindingInfo> XQVanoOverlayCanvas::infoForBinding(const QString& binding) const {
    const auto found = bindingInfo_.find(binding);
    if (found == bindingInfo_.end()) return std::nullopt;
    return found->info;
}

void XQVanoOverlayCanvas::itemsBindingChanged() {
    const auto found = bindingInfo_.find(kItemsArrayBinding);
    if (found == bindingInfo_.end() || !found->info.observedObject) return;
    const QVariant value = found->info.observedObject->property(found->info.observedKeyPath.toLatin1().constData());
    // A marker stands in the place of a list and carries no items, so the present ones are kept.
    if (!Platform::isBindingMarker(value)) {
        QList<XQVanoOverlayItemPtr> items;
        for (const Platform::ObjectPtr& object : value.value<Platform::ObjectList>()) {
            if (auto item = std::dynamic_pointer_cast<XQVanoOverlayItem>(object)) items.append(item);
        }
        // Newcomers are added and leavers removed one by one, so an item in both lists keeps its
        // connection and its cached drawing. Going from logo, title to title, date adds date,
        // removes logo and leaves title alone.
        for (const XQVanoOverlayItemPtr& item : items) {
            if (!observations_.contains(item.get())) addItem(item);
        }
        // Walks a copy, because removeItem() changes itemsArray_ during the loop.
        for (const XQVanoOverlayItemPtr& item : QList<XQVanoOverlayItemPtr>(itemsArray_)) {
            if (!items.contains(item)) removeItem(item);
        }
        // addItem() only appends, so the bound list is taken over whole to get its order, which is
        // also the drawing order.
        itemsArray_ = items;
    }
    emit needsDisplay();
}

void XQVanoOverlayCanvas::selectionBindingChanged() {
    const auto found = bindingInfo_.find(kSelectionIndexesBinding);
    if (found == bindingInfo_.end() || !found->info.observedObject) return;
    const QVariant value = found->info.observedObject->property(found->info.observedKeyPath.toLatin1().constData());
    if (!Platform::isBindingMarker(value)) setSelectionIndexes(value.value<Platform::IndexSet>());
    emit needsDisplay();
}

void XQVanoOverlayCanvas::setSelectionIndexes(const Platform::IndexSet& indexes) {
    // This ends the round trip with the bound object: the write below can make it notify,
    // selectionBindingChanged() then reads the same set back and stops here. For that the new set
    // has to be stored before it is written out. No repaint is asked for here; the callers do
    // that.
    if (indexes == selectionIndexes_) return;
    selectionIndexes_ = indexes;
    const auto found = bindingInfo_.find(kSelectionIndexesBinding);
    if (found != bindingInfo_.end() && found->info.observedObject) {
        found->info.observedObject->setProperty(found->info.observedKeyPath.toLatin1().constData(),
                                                QVariant::fromValue(indexes));
    }
}

void XQVanoOverlayCanvas::addItem(const XQVanoOverlayItemPtr& item) {
    if (!item) return;
    itemsArray_.append(item);
    XQVanoOverlayItem* observed = item.get();
    // The lambda holds a bare pointer to the item, but the item is also the sender, so the
    // connection goes when the item does.
    observations_.insert(
        observed,
        Observation{connect(observed, &XQVanoOverlayItem::propertyChanged, this,
                            [this, observed](const QString& name, const QVariant& before, const QVariant& after) {
                                itemPropertyChanged(observed, name, before, after);
                            })});
}

void XQVanoOverlayCanvas::removeItem(const XQVanoOverlayItemPtr& item) {
    if (!item) return;
    itemsArray_.removeAll(item);
    const auto found = observations_.find(item.get());
    if (found != observations_.end()) {
        QObject::disconnect(found->connection);
        observations_.erase(found);
    }
    // The cache is keyed by address: an entry left behind could be taken for that of a later item
    // created at the same place.
    drawCache_.erase(item.get());
}

void XQVanoOverlayCanvas::itemPropertyChanged(XQVanoOverlayItem* item, const QString& name, const QVariant& oldValue,
                                              const QVariant& newValue) {
    // The text is laid out again at the box's width when drawn; any other change lays it out anew.
    if (name != QLatin1String("bounds")) drawCache_[item].text.reset();
    // A property the item does not list as display specific causes a repaint only, with no undo
    // step and no itemChanged.
    if (!item->displaySpecificPropertyNames().contains(name)) {
        emit needsDisplay();
        return;
    }
    if (undoManager_) {
        // The undo step runs much later and needs the name as bytes, so the lambda keeps its own
        // copy of this array.
        const QByteArray property = name.toLatin1();
        // Setting the old value is observed in turn and records the opposite step: that is redo.
        undoManager_->registerUndo(item,
                                   [item, property, oldValue] { item->setProperty(property.constData(), oldValue); });
        // An undo comes through here as well, with old and new value swapped; the name is left
        // alone then.
        if (!undoManager_->isUndoing()) undoManager_->setActionName(actionNameForChange(name, oldValue, newValue));
    }
    emit needsDisplay();
    emit itemChanged(item, name);
}

void XQVanoOverlayCanvas::addToBoundList(const XQVanoOverlayItemPtr& item) {
    const std::optional<BindingInfo> info = infoForBinding(kItemsArrayBinding);
    // The item goes to the bound controller and not into itemsArray_; the canvas takes it up when
    // the binding reports the longer list. With no controller bound, nothing is added.
    auto* controller = info ? qobject_cast<Platform::ArrayController*>(info->observedObject.data()) : nullptr;
    if (controller) controller->addObject(item);
}

qsizetype XQVanoOverlayCanvas::indexOfItem(const XQVanoOverlayItem* item) const {
    for (qsizetype i = 0; i < itemsArray_.size(); ++i)
        if (itemsArray_[i].get() == item) return i;
    return -1;
}

// ---- geometry

QRectF XQVanoOverlayCanvas::scaledRectFromNormalizedInBounds(const QRectF& rect, const QRectF& bounds) {
    // Only the size of the bounds is used; their origin has no effect on the result.
    return XQVKTranscode::overlayBoxInFrame(rect, bounds.size());
}

QRectF XQVanoOverlayCanvas::resizedRectForContentInBounds(const QSizeF& content, const QRectF& bounds) {
    return XQVKTranscode::aspectFitRect(content, bounds);
}

QRectF XQVanoOverlayCanvas::rectCenteredOnPointWithSize(const QPointF& point, int side) {
    // Halved as a fraction, so an odd side stays centred: a side of 7 around x = 10 runs from 6.5
    // to 13.5, where a whole number half of 3 would shift it.
    const double half = double(float(side) / 2.0f);
    return QRectF(point.x() - half, point.y() - half, side, side);
}

QRectF XQVanoOverlayCanvas::canvasRectForItem(const XQVanoOverlayItem& item) const {
    return scaledRectFromNormalizedInBounds(item.bounds(), QRectF(QPointF(0, 0), size_));
}

QPointF XQVanoOverlayCanvas::cornerPoint(const QRectF& rect, int corner) {
    switch (corner) {
        case topLeftCorner:
            return QPointF(rect.x(), rect.y());
        case bottomLeftCorner:
            return QPointF(rect.x(), rect.y() + rect.height());
        case topRightCorner:
            return QPointF(rect.x() + rect.width(), rect.y());
        default:
            return QPointF(rect.x() + rect.width(), rect.y() + rect.height());
    }
}

// ---- drawing

void XQVanoOverlayCanvas::draw(QPainter& painter, const DrawOptions& options) const {
    const double W = size_.width(), H = size_.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Guides come before the items, so an item covers the guides beneath it.
    if (options.guides) {
        bool vertical = false, horizontal = false;
        for (const qsizetype index : selectionIndexes_) {
            // Items and selection arrive through separate bindings, so an index can lie past the
            // end of the list for a while.
            if (index >= itemsArray_.size()) continue;
            const QRectF r = canvasRectForItem(*itemsArray_[index]);
            // The centre line shows when the middle of a selected box is less than one unit from
            // that of the canvas. On a width of 400, a box at 150 that is 99 wide has its middle
            // at 199.5 and shows the line; at 102 wide the middle is 201 and it does not. One such
            // box in the selection is enough.
            vertical |= std::abs(r.x() + r.width() / 2 - W / 2) < 1;
            horizontal |= std::abs(r.y() + r.height() / 2 - H / 2) < 1;
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(guideColor(), 1));
        // Two frames, inset by 5 and 10 percent on each side: on a width of 1000 they run from
        // about 50 to 950 and from about 100 to 900.
        for (const double inset : {single(0.05), single(0.1)}) {
            painter.drawRect(QRectF(inset * W, inset * H, W - 2 * inset * W, H - 2 * inset * H));
        }
        painter.setPen(QPen(centerLineColor(), 1));
        if (vertical) painter.drawLine(QPointF(W / 2, 0), QPointF(W / 2, H));
        if (horizontal) painter.drawLine(QPointF(0, H / 2), QPointF(W, H / 2));
    }

    for (qsizetype index = 0; index < itemsArray_.size(); ++index) {
        const XQVanoOverlayItemPtr& item = itemsArray_[index];
        const QRectF r = canvasRectForItem(*item);
        drawItem(painter, item, r, options.marks);
        if (!options.selection || !selectionIndexes_.contains(index)) continue;
        painter.setBrush(Qt::NoBrush);
        // A light edge around the mark and its handles keeps them seen on dark pictures and in the dark look.
        painter.setPen(QPen(selectionEdgeColor(), kMarkWidth + 2));
        painter.drawRect(r);
        painter.setPen(QPen(selectionColor(), kMarkWidth));
        painter.drawRect(r);
        for (const int corner : {topLeftCorner, bottomLeftCorner, topRightCorner, bottomRightCorner}) {
            const QPointF point = cornerPoint(r, corner);
            // The larger square goes first and leaves a rim of one unit around the handle.
            painter.fillRect(rectCenteredOnPointWithSize(point, kHandleSide + 2), selectionEdgeColor());
            painter.fillRect(rectCenteredOnPointWithSize(point, kHandleSide), selectionColor());
        }
    }
    painter.restore();
}

void XQVanoOverlayCanvas::drawUnusablePicture(QPainter& painter, const QRectF& box) {
    if (box.isEmpty()) return;
    painter.save();
    painter.fillRect(box, unusablePictureColor());
    painter.setPen(QPen(unusablePictureEdgeColor(), kMarkWidth, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    QFont font = painter.font();
    // A quarter of the box height, held between 9 and 14 pixels: a height of 20 gives 5 and so 9,
    // 48 gives 12, and 100 gives 25 and so 14.
    font.setPixelSize(std::max(9, std::min(14, int(box.height() / 4))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, unusablePictureText());
    painter.restore();
}

void XQVanoOverlayCanvas::drawItem(QPainter& painter, const XQVanoOverlayItemPtr& item, const QRectF& rect,
                                   bool marks) const {
    // Dragging a corner past the opposite one makes width or height negative until mouseUp() puts
    // the bounds right; the box is drawn the right way round meanwhile.
    const QRectF box = rect.normalized();
    if (isExactly(*item, XQVanoTextOverlayItem::staticMetaObject)) {
        const auto& text = static_cast<const XQVanoTextOverlayItem&>(*item);
        QTextDocument* document = nullptr;
        // The text being edited gets no document, so drawTextOverlay() receives only its box and
        // background colour.
        if (item.get() != editingItem_.data()) {
            DrawCache& cache = drawCache_[item.get()];
            // The layout is made at the first draw and kept until itemPropertyChanged() resets it.
            // It is made for a fixed height, so a new canvas size does not call for a new one; the
            // real height is passed on when drawing.
            if (!cache.text) {
                cache.text = std::make_unique<QTextDocument>();
                text.fillStyledDocument(*cache.text, XQVKTranscode::kOverlayLayoutHeight);
            }
            document = cache.text.get();
        }
        XQVKTranscode::drawTextOverlay(painter, box, text.backgroundColor().toColor(), document, size_.height());
        return;
    }
    if (!isExactly(*item, XQVanoImageOverlayItem::staticMetaObject)) return;
    const auto& picture = static_cast<const XQVanoImageOverlayItem&>(*item);
    const QImage& image = picture.image();
    if (image.isNull()) {
        // The mark needs both the option and an error text; a picture item that has neither image
        // nor error draws nothing.
        if (marks && !picture.imageError().isEmpty()) drawUnusablePicture(painter, box);
        return;
    }
    const QRectF fit = XQVKTranscode::aspectFitRect(QSizeF(image.size()), box);
    // Scales to device pixels: a fitted size of 200 by 100 on a screen of ratio 2 needs 400 by 200
    // pixels, or the picture would look soft.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::lround(fit.width() * ratio)), int(std::lround(fit.height() * ratio)));
    // A box thinner than half a pixel rounds to nothing, and there is no image to scale to that
    // size.
    if (pixels.isEmpty()) return;
    DrawCache& cache = drawCache_[item.get()];
    // Smooth scaling is slow, so the copy is reused until the pixel size or the source changes;
    // cacheKey() differs once an image has other contents.
    if (cache.scaledFrom != image.cacheKey() || cache.scaled.size() != pixels) {
        cache.scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        cache.scaledFrom = image.cacheKey();
    }
    XQVKTranscode::drawImageOverlay(painter, box, cache.scaled, QSizeF(image.size()));
}

// ---- mouse and keys

XQVanoTextOverlayItem* XQVanoOverlayCanvas::mouseDown(const QPointF& point, bool shift, int clickCount) {
    // One undo group spans the whole gesture, so the many small steps of a drag are undone
    // together. The flag keeps the second press of a double click from opening another group, and
    // mouseUp() has to follow each press to close it, also when a text item is returned.
    if (undoManager_ && !gestureOpen_) {
        undoManager_->beginUndoGrouping();
        gestureOpen_ = true;
    }
    // A double click returns the first text box in list order under the point and leaves the
    // selection as it is. Pictures are passed over; with no text box there it is handled like a
    // single click.
    if (clickCount == 2) {
        for (const XQVanoOverlayItemPtr& item : itemsArray_) {
            auto* text = qobject_cast<XQVanoTextOverlayItem*>(item.get());
            if (text && canvasRectForItem(*text).contains(point)) return text;
        }
    }
    // Handles are tried before boxes because half of a handle lies outside its own box and may
    // cover another item.
    for (const qsizetype index : selectionIndexes_) {
        if (index >= itemsArray_.size()) continue;
        const QRectF r = canvasRectForItem(*itemsArray_[index]);
        for (const int corner : {topLeftCorner, bottomLeftCorner, topRightCorner, bottomRightCorner}) {
            if (rectCenteredOnPointWithSize(cornerPoint(r, corner), kHandleHitSide).contains(point)) {
                draggingItem_ = itemsArray_[index].get();
                draggingCorner_ = corner;
                return nullptr;
            }
        }
    }
    // Runs from the end of the list because later items are drawn on top, so the click takes the
    // uppermost box.
    for (qsizetype index = itemsArray_.size() - 1; index >= 0; --index) {
        if (!canvasRectForItem(*itemsArray_[index]).contains(point)) continue;
        // No dragged item means that mouseDragged() moves the whole selection and does not resize
        // one box.
        draggingItem_ = nullptr;
        draggingCorner_ = noCorner;
        // With item 0 selected, a click on item 2 gives 0 and 2 with shift, and 2 alone without
        // it. Shift on an item already selected changes nothing.
        Platform::IndexSet selection = shift ? selectionIndexes_ : Platform::IndexSet();
        selection.insert(index);
        setSelectionIndexes(selection);
        emit needsDisplay();
        return nullptr;
    }
    setSelectionIndexes({});
    emit needsDisplay();
    return nullptr;
}

void XQVanoOverlayCanvas::moveItem(XQVanoOverlayItem& item, const QPointF& step) {
    item.setBounds(item.bounds().translated(step));
}

void XQVanoOverlayCanvas::mouseDragged(const QPointF& delta) {
    // An empty canvas would mean dividing by zero below.
    if (size_.isEmpty()) return;
    // The distance since the last call becomes a share of the canvas: 20 on a width of 400 is
    // 0.05. It is added to the present bounds, so callers have to pass steps and not the distance
    // from the press.
    const double dx = single(delta.x() / size_.width()), dy = single(delta.y() / size_.height());
    if (XQVanoOverlayItem* item = draggingItem_.data()) {
        QRectF b = item->bounds();
        double x = b.x(), y = b.y(), w = b.width(), h = b.height();
        // Each case holds the opposite corner still. Pulling the top left corner by 0.05 turns x
        // 0.2 and width 0.3 into x 0.25 and width 0.25, and the right edge stays at 0.5.
        switch (draggingCorner_) {
            case topLeftCorner:
                x += dx, y += dy, w -= dx, h -= dy;
                break;
            case topRightCorner:
                y += dy, w += dx, h -= dy;
                break;
            case bottomRightCorner:
                w += dx, h += dy;
                break;
            case bottomLeftCorner:
                x += dx, w -= dx, h += dy;
                break;
            default:
                x += dx, y += dy;
                break;
        }
        item->setBounds(QRectF(x, y, w, h));
        return;
    }
    for (const qsizetype index : selectionIndexes_) {
        if (index < itemsArray_.size()) moveItem(*itemsArray_[index], QPointF(dx, dy));
    }
}

void XQVanoOverlayCanvas::mouseUp() {
    if (XQVanoOverlayItem* item = draggingItem_.data()) {
        const QRectF b = item->bounds();
        if (b.width() < 0 || b.height() < 0) {
            // The gesture keeps the name of what the user did.
            const QString name = undoManager_ ? undoManager_->undoActionName() : QString();
            // Turns a box dragged inside out the right way round: x 0.5 with width -0.2 becomes x
            // 0.3 with width 0.2. This sets an action name of its own, hence the saved one, and it
            // has to happen before the group is closed so that it is undone with the drag.
            item->setBounds(b.normalized());
            if (undoManager_ && !name.isEmpty()) undoManager_->setActionName(name);
        }
    }
    draggingItem_ = nullptr;
    if (gestureOpen_) {
        gestureOpen_ = false;
        if (undoManager_) undoManager_->endUndoGrouping();
    }
}

bool XQVanoOverlayCanvas::keyDown(int key, bool shift) {
    if (size_.isEmpty()) return false;
    const double factor = shift ? 5 : 1;
    // One press moves by one canvas unit, or five with shift: on a width of 400 that is 0.0025 or
    // 0.0125.
    const double across = factor * single(1 / size_.width()), down = factor * single(1 / size_.height());
    QPointF step;
    switch (key) {
        case Qt::Key_Left:
            step = QPointF(-across, 0);
            break;
        case Qt::Key_Right:
            step = QPointF(across, 0);
            break;
        case Qt::Key_Down:
            step = QPointF(0, down);
            break;
        case Qt::Key_Up:
            step = QPointF(0, -down);
            break;
        default:
            // Tells the caller that the key was not used. An arrow key counts as used even when
            // nothing is selected.
            return false;
    }
    for (const qsizetype index : selectionIndexes_) {
        if (index < itemsArray_.size()) moveItem(*itemsArray_[index], step);
    }
    return true;
}

void XQVanoOverlayCanvas::focusIn(bool forward) {
    // A selection that already exists survives the focus coming back.
    if (!selectionIndexes_.isEmpty() || itemsArray_.isEmpty()) return;
    setSelectionIndexes({forward ? 0 : itemsArray_.size() - 1});
    emit needsDisplay();
}

bool XQVanoOverlayCanvas::selectNextItem(bool forward) {
    if (itemsArray_.isEmpty()) return false;
    qsizetype next = forward ? 0 : itemsArray_.size() - 1;
    if (!selectionIndexes_.isEmpty())
        next = forward ? selectionIndexes_.lastIndex() + 1 : selectionIndexes_.firstIndex() - 1;
    // At either end the selection stays and false lets the caller move on to something else.
    if (next < 0 || next >= itemsArray_.size()) return false;
    setSelectionIndexes({next});
    emit needsDisplay();
    return true;
}

XQVanoTextOverlayItem* XQVanoOverlayCanvas::textItemForReturn() const {
    for (const qsizetype index : selectionIndexes_) {
        if (index >= itemsArray_.size()) continue;
        // Selected pictures are skipped, so the first selected text box is found even in a mixed
        // selection; null means there is none.
        if (auto* text = qobject_cast<XQVanoTextOverlayItem*>(itemsArray_[index].get())) return text;
    }
    return nullptr;
}

QString XQVanoOverlayCanvas::accessibleName(const XQVanoOverlayItem& item) {
    const auto* text = qobject_cast<const XQVanoTextOverlayItem*>(&item);
    if (!text) return QStringLiteral("Picture");
    // Keys in the template are replaced by their display names, or stay as they are when the table
    // has none. simplified() then turns line breaks and runs of spaces into single spaces, so a
    // text of white space only ends up as "Text Box".
    const QString words = KJTemplate()
                              .buildStringFromTemplateWithLookupBlock(
                                  text->tokenString(),
                                  [](const QString& key) {
                                      const QString name =
                                          XQMetadataLookupHelper::sharedHelper().displayStringForKey(key);
                                      return name.isNull() ? key : name;
                                  })
                              .simplified();
    return words.isEmpty() ? QStringLiteral("Text Box") : words;
}

QString XQVanoOverlayCanvas::accessibleDescription(const XQVanoOverlayItem& item) {
    const QRectF b = item.bounds();
    const auto percent = [](double share) { return QString::number(std::lround(share * 100)); };
    // The bare percent signs are followed by a space, so arg() leaves them as text. Shares become
    // whole percents: 0.254 reads as 25.
    QString where = QStringLiteral("%1 at %2 % across and %3 % down, %4 % wide and %5 % high")
                        .arg(qobject_cast<const XQVanoTextOverlayItem*>(&item) ? QStringLiteral("Text box")
                                                                               : QStringLiteral("Picture"),
                             percent(b.x()), percent(b.y()), percent(b.width()), percent(b.height()));
    if (const auto* picture = qobject_cast<const XQVanoImageOverlayItem*>(&item);
        picture && !picture->imageError().isEmpty())
        where += QStringLiteral(". ") + picture->imageError();
    return where;
}

QPointF XQVanoOverlayCanvas::rightMouseDown(const QPointF& point, bool shift) {
    // The loop does not stop at a hit. Without shift each hit replaces the one before, which
    // leaves the uppermost item selected; with shift each item under the point joins the
    // selection.
    for (qsizetype index = 0; index < itemsArray_.size(); ++index) {
        if (!canvasRectForItem(*itemsArray_[index]).contains(point)) continue;
        Platform::IndexSet selection = shift ? selectionIndexes_ : Platform::IndexSet();
        selection.insert(index);
        setSelectionIndexes(selection);
    }
    emit needsDisplay();
    if (size_.isEmpty()) return QPointF();
    // The point is returned as a share of the canvas, the measure item bounds use: (100, 50) on
    // 400 by 200 gives (0.25, 0.25).
    return QPointF(point.x() / size_.width(), point.y() / size_.height());
}

// ---- editing and drops

void XQVanoOverlayCanvas::beginEditingOfTextItem(XQVanoTextOverlayItem* item) {
    editingItem_ = item;
    emit needsDisplay();
}

void XQVanoOverlayCanvas::textDidEndEditing(const XQAttributedString& text) {
    if (XQVanoTextOverlayItem* item = editingItem_.data()) {
        // Cleared before the text is set, so a repaint set off by that change already draws the
        // words again.
        editingItem_ = nullptr;
        // The tokens go back into template form. Being a property change, the new text passes
        // through itemPropertyChanged() like a move does.
        item->setTokenString(fileNameTemplateFromAttributedString(text));
    }
    editingItem_ = nullptr;
    emit needsDisplay();
}

XQVanoTextOverlayItem* XQVanoOverlayCanvas::textItemForMetadataDragAt(const QPointF& point) {
    // Searches from the bottom of the stack, so of two overlapping text boxes the lower one is
    // taken. The hit replaces the selection.
    for (qsizetype index = 0; index < itemsArray_.size(); ++index) {
        auto* text = qobject_cast<XQVanoTextOverlayItem*>(itemsArray_[index].get());
        if (!text || !canvasRectForItem(*text).contains(point)) continue;
        setSelectionIndexes({index});
        emit needsDisplay();
        return text;
    }
    return nullptr;
}

bool XQVanoOverlayCanvas::dropMetadataKey(const QString& key) {
    if (!infoForBinding(kItemsArrayBinding)) return false;
    auto item = std::make_shared<XQVanoTextOverlayItem>();
    // The key is wrapped as a template token: a key named scene becomes {{scene}}.
    item->setTokenString(QStringLiteral("{{") + key + QStringLiteral("}}"));
    // The item is set up before it joins the list. The canvas does not listen to it yet, so these
    // first values leave no undo steps.
    item->setBounds(QRectF(kDefaultOrigin, kTextBoxSize));
    item->setOverlayView(this);
    addToBoundList(item);
    return true;
}

bool XQVanoOverlayCanvas::dropImageFiles(const QStringList& paths, QString* why) {
    if (!infoForBinding(kItemsArrayBinding)) return false;
    QStringList refused;
    bool added = false;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        auto item = std::make_shared<XQVanoImageOverlayItem>();
        item->setImagePath(paths[i]);
        // A picture that cannot be read is noted and skipped; the others are still added.
        if (item->image().isNull()) {
            refused << item->imageError();
            continue;
        }
        // Shifts each picture a little so that those dropped together do not hide one another: the
        // third path, with i = 2, lands at about (0.44, 0.47). The step follows the place in
        // paths, so a refused picture leaves a gap.
        const float step = float(i);
        item->setBounds(QRectF(double(0.4f + 0.02f * step), double(0.45f + 0.01f * step), double(0.2f), double(0.1f)));
        item->setOverlayView(this);
        addToBoundList(item);
        added = true;
    }
    const QString reasons = refused.join(QLatin1Char('\n'));
    // Filled on success as well, and empty when nothing was refused. A true result can come with
    // reasons, when some pictures were added and others were not.
    if (why) *why = reasons;
    if (!reasons.isEmpty()) emit picturesRefused(reasons);
    return added;
}
