// The whole-second totals of conversions run one after another or side by side, and the fraction of the work
// done they give. The command line and the main window both count their batches with it, so the two show the
// same progress for the same clips.
#pragma once

#include <QtGlobal>
#include <map>

#include "Vano/Pipeline/XQVanoSourceClipItem.h"

class XQVanoBatchProgressTotals {
public:
    // The seconds of a clip's movie duration; 0 for no clip, an invalid duration, or one that is not a finite
    // positive number.
    static double durationSeconds(const XQVanoSourceClipItemPtr& clip);

    // A clip joins the work: its whole seconds are added, the fraction dropped from the running sum.
    void addClip(double seconds);
    // A conversion under way reports the fraction of its clip done (clamped to 0…1; not a number counts as 0).
    // Its share stays counted until it ends, also while it is paused.
    void setFraction(const void* conversion, double seconds, double fraction);
    // A conversion ended (done, failed or cancelled): its clip's seconds count as completed.
    void conversionEnded(const void* conversion, double seconds);
    // Starts counting afresh.
    void reset();

    quint64 totalDuration() const { return totalDuration_; }
    quint64 timeCompleted() const { return timeCompleted_; }
    // (completed seconds + each running conversion's fraction of its seconds) / total seconds, within 0…1.
    // While the total is 0 (every clip shorter than a second) each clip is one equal share.
    double fraction() const;

private:
    struct Share {
        double seconds = 0;
        double fraction = 0;
    };
    quint64 totalDuration_ = 0;
    quint64 timeCompleted_ = 0;
    quint64 clips_ = 0;
    quint64 clipsEnded_ = 0;
    std::map<const void*, Share> running_;
};
