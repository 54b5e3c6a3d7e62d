// Scripted replies per (host, target) for the fakes: one reply per call with the last one
// repeating, 404 for an unscripted target, and latches that hold a route's replies.
#pragma once
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_site.h"

namespace fixture {

std::string reason_of(int status);

template <typename Host>
class ScriptedRoutes {
public:
    void script(Host host, const std::string& target, std::vector<SiteReply> replies) {
        std::lock_guard lock(mutex_);
        Route& route = routes_[{host, target}];
        route.replies = std::move(replies);
        route.next = 0;
    }

    std::shared_ptr<SiteLatch> hold(Host host, const std::string& target) {
        std::lock_guard lock(mutex_);
        Route& route = routes_[{host, target}];
        route.latch = std::make_shared<SiteLatch>();
        return route.latch;
    }

    // Lets every held request of one host through (all hosts when host_only is false).
    void release(Host host, bool host_only) {
        std::vector<std::shared_ptr<SiteLatch>> latches;
        {
            std::lock_guard lock(mutex_);
            for (auto& entry : routes_)
                if (entry.second.latch && (!host_only || entry.first.first == host)) latches.push_back(entry.second.latch);
        }
        for (auto& latch : latches) latch->release();
    }
    void release_all() { release(Host{}, false); }

    // The listener's answer: waits on the route's latch first (outside the lock).
    Action answer(Host host, const RecordedRequest& request) {
        std::shared_ptr<SiteLatch> latch;
        {
            std::lock_guard lock(mutex_);
            auto it = routes_.find({host, request.target()});
            if (it != routes_.end()) latch = it->second.latch;
        }
        if (latch) latch->pass();
        SiteReply reply;
        {
            std::lock_guard lock(mutex_);
            auto it = routes_.find({host, request.target()});
            if (it == routes_.end() || it->second.replies.empty())
                return Action::reply(http_reply(404, "Not Found", {}, ""));
            Route& route = it->second;
            reply = route.replies[std::min(route.next, route.replies.size() - 1)];
            ++route.next;
        }
        if (reply.close) return Action::close_without_reply();
        if (!reply.raw.empty()) return Action::reply(reply.raw);
        return Action::reply(http_reply(reply.status, reason_of(reply.status), reply.headers, reply.body));
    }

private:
    struct Route {
        std::vector<SiteReply> replies;
        std::size_t next = 0;
        std::shared_ptr<SiteLatch> latch;
    };
    std::mutex mutex_;
    std::map<std::pair<Host, std::string>, Route> routes_;
};

}  // namespace fixture
