#pragma once

// The ARKit-like AR session as the viewer sees it: run with a configuration (and run options),
// hit tests by viewport point and result type, and notifications for every camera frame and for
// image and plane anchors added, updated and removed. A backend derives from Session and raises
// the notifications; every notification is delivered on the main thread, synchronously, to the
// handlers in the order they subscribed. A handler may subscribe or unsubscribe handlers while
// it is called; the change applies from the next notification. Main thread only.

#include "platform/ar/arkit/arkit_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform::ArKit {

using HandlerId = std::uint64_t;

template <typename Arg>
class Notification {
public:
    using Handler = std::function<void(const Arg&)>;

    HandlerId Add(Handler handler) {
        const HandlerId id = ++m_NextId;
        m_Handlers = std::make_shared<std::vector<Entry>>(*m_Handlers);
        m_Handlers->push_back({id, std::move(handler)});
        return id;
    }
    void Remove(HandlerId id) {
        auto next = std::make_shared<std::vector<Entry>>(*m_Handlers);
        std::erase_if(*next, [id](const Entry& e) { return e.Id == id; });
        m_Handlers = std::move(next);
    }
    std::size_t Count() const { return m_Handlers->size(); }

    // Delivery works on a snapshot of the list taken when it starts.
    void Raise(const Arg& arg) const {
        const auto snapshot = m_Handlers;
        for (const Entry& e : *snapshot) {
            e.Fn(arg);
        }
    }

private:
    struct Entry {
        HandlerId Id;
        Handler Fn;
    };
    std::shared_ptr<std::vector<Entry>> m_Handlers = std::make_shared<std::vector<Entry>>();
    HandlerId m_NextId = 0;
};

class Session {
public:
    virtual ~Session() = default;

    // The installed backend, or null. Installing does not take ownership.
    static Session* Current();
    static void SetCurrent(Session* session);

    // Starts the session, or goes on with a new configuration when it runs.
    virtual void RunWithConfig(const WorldTrackingConfiguration& config) = 0;
    // ResetTracking restarts tracking from scratch; RemoveExistingAnchors removes every anchor
    // (each with its removed notification).
    virtual void RunWithConfigAndOptions(const WorldTrackingConfiguration& config, RunOptions options) = 0;
    virtual void Pause() = 0;
    virtual bool IsRunning() const = 0;
    // Results nearest first; `out` is cleared and refilled. Empty while not running.
    virtual void HitTest(ViewportPoint point, HitTestResultType type, std::vector<HitTestResult>& out) = 0;
    // The plane anchors the session holds now (added and not yet removed), as the notifications
    // last reported them; `out` is cleared and refilled. For a subscriber that comes late or
    // was unsubscribed for a while and must catch up with what it missed.
    virtual void GetPlaneAnchors(std::vector<PlaneAnchor>& out) = 0;
    std::vector<HitTestResult> HitTest(ViewportPoint point, HitTestResultType type) {
        std::vector<HitTestResult> out;
        HitTest(point, type, out);
        return out;
    }

    Notification<Camera> FrameUpdated;
    Notification<ImageAnchor> ImageAnchorAdded;
    Notification<ImageAnchor> ImageAnchorUpdated;
    Notification<ImageAnchor> ImageAnchorRemoved;
    Notification<PlaneAnchor> PlaneAnchorAdded;
    Notification<PlaneAnchor> PlaneAnchorUpdated;
    Notification<PlaneAnchor> PlaneAnchorRemoved;
};

} // namespace Platform::ArKit
