// Signal connections that observe objects, kept by object: when the set of objects observed changes, the
// connections of the objects that stay are kept and only those of the others end, so that a list of thousands that
// changes by a few costs a few connections. The connections end with this object. One thread.
#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>

namespace Platform {

class Observations {
public:
    Observations() = default;
    ~Observations() { endAll(); }
    Observations(const Observations&) = delete;
    Observations& operator=(const Observations&) = delete;

    bool contains(const QObject* object) const { return connections_.contains(object); }
    // The object's connections, to which its new ones are added.
    QList<QMetaObject::Connection>& of(const QObject* object) { return connections_[object]; }
    void end(const QObject* object) {
        const auto found = connections_.find(object);
        if (found == connections_.end()) return;
        disconnectAll(*found);
        connections_.erase(found);
    }
    // Ends the observations of every object `keep` does not keep, until `enough` says so after one: false when it
    // stopped before the end (the caller goes on later).
    template <typename Keep, typename Enough>
    bool endUnless(Keep keep, Enough enough) {
        for (auto observed = connections_.begin(); observed != connections_.end();) {
            if (keep(observed.key())) {
                ++observed;
                continue;
            }
            disconnectAll(*observed);
            observed = connections_.erase(observed);
            if (enough()) return observed == connections_.end();
        }
        return true;
    }
    void endAll() {
        for (const QList<QMetaObject::Connection>& connections : std::as_const(connections_))
            disconnectAll(connections);
        connections_.clear();
    }

private:
    static void disconnectAll(const QList<QMetaObject::Connection>& connections) {
        for (const QMetaObject::Connection& connection : connections) QObject::disconnect(connection);
    }

    QHash<const QObject*, QList<QMetaObject::Connection>> connections_;
};

}  // namespace Platform
