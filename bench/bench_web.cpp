// Loopback benchmark: http_request against a bare libcurl GET of the same reply, https against
// plain http, and the throughput of the text readers on a 1 MB reply.
#include <curl/curl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/addresses.h"
#include "common/paths.h"
#include "fakes/fixture_server.h"
#include "web/decode.h"
#include "web/fields.h"
#include "web/http_request.h"

namespace {

using Clock = std::chrono::steady_clock;

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Wall time and the calling thread's CPU time of one call. The client's work runs on this
// thread and the fixture server on its own, so the CPU figure is mostly the client's.
struct Cost {
    double wall_ms = 0, cpu_ms = 0;
};

Cost cost_once(const std::function<void()>& fn) {
    auto start = Clock::now();
    double cpu = thread_cpu_seconds();
    fn();
    return {std::chrono::duration<double>(Clock::now() - start).count() * 1000, (thread_cpu_seconds() - cpu) * 1000};
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Runs the candidates in turn, round after round, so that a machine busy with other work
// weighs on each alike, and gives each one's median costs.
std::vector<Cost> interleaved(const std::vector<std::function<void()>>& fns, int rounds) {
    for (const auto& fn : fns) fn();  // warm-up: certificate store, first connection, compiled pattern
    std::vector<std::vector<double>> wall(fns.size()), cpu(fns.size());
    for (int i = 0; i < rounds; ++i)
        for (std::size_t k = 0; k < fns.size(); ++k) {
            Cost c = cost_once(fns[k]);
            wall[k].push_back(c.wall_ms);
            cpu[k].push_back(c.cpu_ms);
        }
    std::vector<Cost> out;
    for (std::size_t k = 0; k < fns.size(); ++k) out.push_back({median(wall[k]), median(cpu[k])});
    return out;
}

double seconds_of(const std::function<void()>& fn, int rounds) {
    fn();
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) fn();
    return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

size_t keep_body(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

std::string bare_curl_get(const std::string& url) {
    std::string body;
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    return body;
}

std::string bare_iconv(const std::string& utf8) {
    iconv_t cd = iconv_open("CP936", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    while (in_left > 0 && iconv(cd, &in, &in_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
        ++in;  // a character GBK lacks: skip it, as the substitute would
        --in_left;
    }
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return out;
}

void use_ca(const std::string& ca_file) {
    char dir[] = "/tmp/lanzhou-bench-XXXXXX";
    if (!mkdtemp(dir)) std::exit(1);
    set_run_dir(dir);
    std::ofstream(join_path(dir, "hosts.ini")) << "[tls]\nca_file=" << ca_file << "\n";
    reload_addresses();
}

void row(const char* what, double a_ms, double b_ms, const char* a_name, const char* b_name, double target) {
    double ratio = a_ms / b_ms;
    std::printf("%-34s %s %8.3f ms   %s %8.3f ms   ratio %5.2f  (target < %.1f) %s\n", what, a_name, a_ms, b_name, b_ms,
                ratio, target, ratio < target ? "ok" : "OVER");
}

void rows(const char* what, const Cost& a, const Cost& b, const char* a_name, const char* b_name, double target) {
    std::string wall = std::string(what) + ", wall";
    std::string cpu = std::string(what) + ", client CPU";
    row(wall.c_str(), a.wall_ms, b.wall_ms, a_name, b_name, target);
    row(cpu.c_str(), a.cpu_ms, b.cpu_ms, a_name, b_name, target);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    use_ca(fixture::test_ca_file());

    const std::string page = fixture::http_reply(200, "OK", {"Set-Cookie: a=1; Path=/", "Content-Type: application/json"},
                                                 "{\"code\":0,\"data\":{\"uname\":\"x\",\"level\":12}}");
    fixture::FixtureServer plain;
    fixture::FixtureServer tls({true});
    plain.on("/p", fixture::Action::reply(page));
    tls.on("/p", fixture::Action::reply(page));

    std::printf("bench-web: %d rounds, loopback, medians per request\n\n", rounds);
    std::vector<Cost> costs = interleaved({[&] { bare_curl_get(plain.base_url() + "/p"); },
                                           [&] { http_request(plain.base_url() + "/p"); },
                                           [&] { http_request(tls.base_url() + "/p"); }},
                                          rounds);
    rows("http_request vs bare GET", costs[1], costs[0], "ours", "bare", 1.3);
    rows("https vs http", costs[2], costs[1], "https", "http", 3.0);

    // A 1 MB site-like reply: percent escapes and UTF-8 text between markers.
    std::string reply = "{\"code\":0,\"data\":{\"list\":[";
    int items = 0;
    while (reply.size() < (1u << 20)) {
        reply += "{\"bag_name\":\"" + std::string(u8"辣条礼物%E4%BD%A0") + std::to_string(items++) +
                 "\",\"gift_num\":3,\"expire_at\":1700000000},";
    }
    reply += "{\"bag_status\":2}]}}";
    const double mb = reply.size() / 1048576.0;
    std::printf("\ntext readers on a %.2f MB reply (%d items)\n", mb, items);

    volatile size_t sink = 0;
    double t_between = seconds_of([&] { sink = sink + text_between(reply, "bag_status\":", "}").size(); }, 20);
    std::printf("%-34s %8.1f MB/s\n", "text_between (marker at the end)", mb / t_between);
    double t_regex = seconds_of(
        [&] {
            Text left = "bag_name\":\"", right = "\"";
            std::vector<Text> names;
            sink = sink + extract_between_regex(reply, left, right, 1, &names).size();
        },
        5);
    std::printf("%-34s %8.1f MB/s\n", "extract_between_regex (find all)", mb / t_regex);
    double t_decode = seconds_of([&] { sink = sink + decode_response_text(reply, true).size(); }, 10);
    double t_iconv = seconds_of([&] { sink = sink + bare_iconv(reply).size(); }, 10);
    std::printf("%-34s %8.1f MB/s\n", "decode_response_text (to GBK)", mb / t_decode);
    std::printf("%-34s %8.1f MB/s\n", "bare iconv UTF-8 -> CP936", mb / t_iconv);
    row("conversion vs bare iconv", t_decode * 1000, t_iconv * 1000, "ours", "iconv", 2.0);
    return 0;
}
