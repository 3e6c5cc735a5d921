#include "interaction/xr_event_handler_list.h"

#include "platform/log/log.h"

#include <algorithm>
#include <exception>
#include <string>

namespace Orvanto::XR::EventSystem {

void XrEventHandlerList::Subscribe(const XrEventDel& handler) {
    Subscribe(std::span<const XrEventDel>(&handler, 1));
}

void XrEventHandlerList::Subscribe(std::span<const XrEventDel> handlers) {
    if (handlers.empty()) return;
    std::shared_ptr<const List> current = m_List.load(std::memory_order_acquire);
    std::shared_ptr<const List> next;
    do {
        auto copy = std::make_shared<List>();
        copy->reserve((current ? current->size() : 0) + handlers.size());
        if (current) copy->assign(current->begin(), current->end());
        copy->insert(copy->end(), handlers.begin(), handlers.end());
        next = std::move(copy);
    } while (!m_List.compare_exchange_weak(current, next, std::memory_order_acq_rel, std::memory_order_acquire));
}

void XrEventHandlerList::Unsubscribe(const XrEventDel& handler) {
    std::shared_ptr<const List> current = m_List.load(std::memory_order_acquire);
    std::shared_ptr<const List> next;
    do {
        if (!current) return;
        auto last = std::find(current->rbegin(), current->rend(), handler);
        if (last == current->rend()) return;
        auto removed = std::prev(last.base());
        if (current->size() == 1) {
            next.reset();
        } else {
            auto copy = std::make_shared<List>();
            copy->reserve(current->size() - 1);
            copy->insert(copy->end(), current->begin(), removed);
            copy->insert(copy->end(), std::next(removed), current->end());
            next = std::move(copy);
        }
    } while (!m_List.compare_exchange_weak(current, next, std::memory_order_acq_rel, std::memory_order_acquire));
}

std::size_t XrEventHandlerList::Count() const {
    auto list = Snapshot();
    return list ? list->size() : 0;
}

void XrEventHandlerList::Dispatch(IEventThrower* sender, const XrEventArgs& args) const {
    const std::shared_ptr<const List> snapshot = Snapshot();
    if (!snapshot) return;
    for (const XrEventDel& handler : *snapshot) {
        if (handler.TargetDestroyed()) continue;
        try {
            handler(sender, args);
        } catch (const std::exception& e) {
            Platform::Log::Error("XrEventManager: a handler of event \"" + args.EventID() + "\" failed: " + e.what());
        } catch (...) {
            Platform::Log::Error("XrEventManager: a handler of event \"" + args.EventID() + "\" failed.");
        }
    }
}

} // namespace Orvanto::XR::EventSystem
