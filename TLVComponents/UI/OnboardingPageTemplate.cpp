/*
 * Builds a fixed-size onboarding page from an icon, a title and a scrolling message, and paints a
 * background of blurred shapes. The page is laid out once in its constructor; afterwards only the
 * message colour is refreshed, on palette changes. The background renders its layers through a
 * temporary graphics scene into an image and shares a small static cache of those images between
 * instances, so repeated paints at one size and pixel ratio only copy a picture.
 */
#include "TLVComponents/UI/OnboardingPageTemplate.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>
#include <tuple>

#include "TLVComponents/OnboardingBackgroundShapes.h"
#include "TLVComponents/UI/OnboardingView.h"
#include "TLVDesignSystem/Tokens.h"

namespace TLVComponents {
namespace {

constexpr int kIconHeight = 140;
constexpr int kBlockWidth = 320, kBlockHeight = 180;
// The block lays its text out 34 points wider than itself on either side, and the message keeps 36 points from
// those edges: 2 points from the block's own.
constexpr int kMessageInset = 36 - 34;

}  // namespace

OnboardingPageTemplate::OnboardingPageTemplate(const std::function<QWidget*()>& icon, const QString& title,
                                               const QString& message, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The icon at its ideal width, in a frame of 140 points' height.
    auto* iconFrame = new QWidget;
    auto* iconLayout = new QHBoxLayout(iconFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    icon_ = icon ? icon() : nullptr;
    // An empty closure or a null result is replaced by a plain widget, so icon_ can be used below
    // without a check.
    if (!icon_) icon_ = new QWidget;
    onboardingPageIconTransition(icon_);
    iconLayout->addWidget(icon_, 0, Qt::AlignCenter);
    // A plain widget without a layout has a size hint of -1, so the lower bound turns that into a
    // frame of zero width and 140 height.
    iconFrame->setFixedSize(std::max(0, icon_->sizeHint().width()), kIconHeight);
    column->addWidget(iconFrame, 0, Qt::AlignHCenter);

    block_ = new QWidget;
    block_->setFixedSize(kBlockWidth, kBlockHeight);
    auto* text = new QVBoxLayout(block_);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(20);
    title_ = new QLabel(title);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TLVDesignSystem::Font::system(22, QFont::Bold));
    title_->setAlignment(Qt::AlignCenter);
    text->addWidget(title_, 0, Qt::AlignHCenter);

    message_ = new QLabel(message);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message_->setContentsMargins(kMessageInset, 0, kMessageInset, 0);
    scroller_ = new QScrollArea;
    scroller_->setWidget(message_);
    // The label follows the viewport's width, so its text wraps there and only vertical scrolling
    // is needed.
    scroller_->setWidgetResizable(true);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller_->viewport()->setAutoFillBackground(false);
    // This must come after setWidget(), which turns the label's background filling on.
    message_->setAutoFillBackground(false);
    text->addWidget(scroller_, 1);
    column->addWidget(block_, 0, Qt::AlignHCenter);
    applyColors();
}

void OnboardingPageTemplate::applyColors() {
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText,
                     TLVDesignSystem::Color::neutral(TLVDesignSystem::Color::Neutral::neutral200));
    // The palette is set on the label, not on this widget, so the change does not come back to
    // changeEvent() here and loop.
    message_->setPalette(palette);
}

void OnboardingPageTemplate::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The token is read again when the appearance may have changed.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) applyColors();
}

TessoryOnboardingBackground::TessoryOnboardingBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize TessoryOnboardingBackground::sizeHint() const { return TessoryOnboardingBackgroundLayout::canvas.toSize(); }

QImage TessoryOnboardingBackground::rendered(QSize size, qreal pixelRatio) {
    if (size.isEmpty()) return QImage();
    // A few sizes kept: a window being resized makes many, a pager rebuilt reuses one.
    static QList<std::tuple<QSize, qreal, QImage>> kept;
    for (const auto& [keptSize, keptRatio, picture] : kept) {
        // A hit does not move the entry forward, so the list stays in order of rendering, not of
        // last use. The returned QImage shares its pixels with the cached one.
        if (keptSize == size && keptRatio == pixelRatio) return picture;
    }
    const QSizeF canvas = TessoryOnboardingBackgroundLayout::canvas;
    // The canvas centred in the picture; each frame centred on the canvas.
    const QPointF canvasOrigin((size.width() - canvas.width()) / 2, (size.height() - canvas.height()) / 2);
    QGraphicsScene scene;
    for (const OnboardingBackgroundLayer& layer : TessoryOnboardingBackgroundLayout::layers()) {
        const QPointF frameOrigin = canvasOrigin + QPointF((canvas.width() - layer.frame.width()) / 2,
                                                           (canvas.height() - layer.frame.height()) / 2);
        // The path is built from (0, 0) in the item's own coordinates and moved into place by
        // setPos(). Later layers are stacked over earlier ones.
        auto* blob = scene.addPath(layer.path(QRectF(QPointF(0, 0), layer.frame)), Qt::NoPen, layer.color);
        blob->setPos(frameOrigin + layer.offset);
        auto* blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(layer.blurRadius);
        blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
        // The item takes ownership of the effect, and an effect can serve only one item, so each
        // layer gets its own.
        blob->setGraphicsEffect(blur);
    }
    // Rounding up covers a partly filled last pixel: 101 points at a ratio of 1.5 need 151.5
    // pixels, so 152 are made.
    QImage picture(qCeil(size.width() * pixelRatio), qCeil(size.height() * pixelRatio),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(QPointF(0, 0), QSizeF(size));
        // Passing the same rectangle as target and source draws the scene at one to one. Without
        // it, the scene's own bounds would be scaled to fit the picture.
        scene.render(&painter, area, area);
    }
    kept.prepend({size, pixelRatio, picture});
    // The fifth picture pushes out the one rendered longest ago.
    if (kept.size() > 4) kept.removeLast();
    return picture;
}

void TessoryOnboardingBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), rendered(size(), devicePixelRatioF()));
}

}  // namespace TLVComponents
