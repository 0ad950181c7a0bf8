// The shapes of the clip views as pure functions: the pointed box that frames the information pane, the two
// panes of the split view and its divider, and the band the open pane takes under its tile. Coordinates are
// the views' own, y growing downward.
#pragma once

#include <QPainterPath>
#include <QRectF>

// The box under an opened tile: a rounded body with an arrow on its top edge pointing up at the tile.
struct XQVanoPointedBoxShape {
    double arrowX = 0;
    double arrowBaseWidth = 40;
    double arrowHeight = 20;
    double cornerRadius = 8;

    // The edges the path is drawn from, for a view of these bounds.
    struct Edges {
        double left, right, tipY, top, bottom, radius;
    };
    Edges edgesIn(const QRectF& bounds) const;
    // One closed path, clockwise on screen: body and arrow. It is both drawn and used as the view's mask, so
    // the pane's player and fields are clipped to it. The arrow is not held inside the body: a tip near an edge
    // draws over the rounded corner.
    QPainterPath pathIn(const QRectF& bounds) const;
};

// The split view's frames, all from one number: the divider's centre.
struct XQVanoSplitGeometry {
    // Narrower left panes are raised to this.
    static constexpr double minimumPosition = 140;
    static constexpr double defaultDividerThickness = 5;

    static double clampedPosition(double position);
    // The panes leave a gap of twice the thickness centred on the position.
    static QRectF leftPaneFrame(const QRectF& bounds, double position, double dividerThickness);
    static QRectF rightPaneFrame(const QRectF& bounds, double position, double dividerThickness);
    // Where the pointer grabs the divider.
    static QRectF dividerArea(const QRectF& bounds, double position, double dividerThickness);
    // The small grey grip in the middle of the gap.
    static QRectF gripRect(const QRectF& bounds, double position);
};

// The information pane's band in the thumbnail collection.
struct XQVanoInfoPaneBand {
    static constexpr double openHeight = 300;
    // The animations start and end at this height: 0 would drop the pane from the layout mid-way.
    static constexpr double animatingHeight = 1;
    // What the tile over an open pane adds below itself: the pane and a gap.
    static constexpr double tilePadding = 310;
    // The split starts at this share of the collection's width (in single precision, as it always was).
    static constexpr float splitShare = 0.4f;

    // The arrow's x: the tile's centre, passed through single precision.
    static double arrowXForTile(const QRectF& tile);
    // The full width directly under the tile, as high as the pane.
    static QRectF bandUnderTile(const QRectF& tile, double paneWidth, double paneHeight);
    // What the collection scrolls to when the pane opens: the open pane under the tile.
    static QRectF visibleRectForOpening(const QRectF& tile);
};
