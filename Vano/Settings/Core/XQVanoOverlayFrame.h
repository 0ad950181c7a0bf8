// The frame the overlay editor's canvas stands for: the one the batch will write, so that what the canvas shows
// (boxes, pictures, text wrapping and size) is what each output holds relative to its frame.
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include "Vano/Pipeline/XQVanoBatchSettings.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

struct XQVanoOverlayFrame {
    // Shown when no clip says otherwise and Scaling names no size.
    static inline const QSizeF kDefaultSize{1920, 1080};

    // The frame's size as shown (display pixels); only its proportions matter to the canvas.
    QSizeF size = kDefaultSize;
    // When the clips' outputs differ in proportions: that they do, and whose frame the canvas shows. Else empty.
    QString note;

    // The output frame of the first selected clip whose size is known, else of the first clip whose size is known
    // (XQVanoBatchBuilder::outputDisplayFrameSizeForClip); without one the size Scaling names, else kDefaultSize.
    // Proportions that differ by less than half a per cent count as the same.
    static XQVanoOverlayFrame forClips(const QList<XQVanoSourceClipItemPtr>& clips,
                                       const QList<XQVanoSourceClipItemPtr>& selected,
                                       const XQVanoBatchSettings& settings);
    // The largest size of the frame's proportions inside a box, centred in it: where the canvas goes.
    static QRectF canvasRectInBox(const QSizeF& frame, const QSizeF& box);

    bool operator==(const XQVanoOverlayFrame&) const = default;
};
