/*
 * Parses the watch's text into a RaceWatch and holds its race orders against where the cars lay on
 * the road. watch_Read goes word by word and leaves order and crossing lines to readOrder.
 * watch_CheckOrders carries each car's running position from one order to the next, so the orders
 * must come in time order. Within an order all positions are updated first, then pairs of places
 * and the shown car's HUD text are compared.
 */
#include "support/race_watch.h"

#include "support/file_wait.h"

#include <cstdio>
#include <sstream>

namespace {

constexpr uint32_t kLinesKept = 10;

WatchOrder readOrder(std::istream& in, bool crossing)
{
    WatchOrder o{};
    o.crossing = crossing;
    uint32_t count = 0;
    in >> o.step >> o.shown >> o.pos >> o.length >> o.reversed >> count;
    // A failed read ends the loop, so a count larger than the places present does not run on.
    for (uint32_t i = 0; i < count && in; ++i) {
        WatchPlace p{};
        in >> p.car >> p.lap >> p.finished >> p.distance >> p.pit;
        o.places.push_back(p);
    }
    return o;
}

} // namespace

RaceWatch watch_Read(const std::filesystem::path& file)
{
    RaceWatch w;
    std::istringstream in(readText(file));
    std::string word;
    while (in >> word) {
        if (word == "race") {
            if (w.raced)
                break; // the replay's
            w.raced = true;
        } else if (word == "flight") {
            WatchFlight f{};
            in >> f.car >> f.step >> f.steps >> f.top;
            w.flights.push_back(f);
        } else if (word == "finish") {
            uint32_t car = 0, step = 0;
            in >> car >> step;
            // firstFinish starts at 0, so the first finish is taken whatever its step; later ones
            // replace it only when earlier.
            if (w.finished++ == 0 || step < w.firstFinish)
                w.firstFinish = step;
        } else if (word == "order" || word == "crossing") {
            w.orders.push_back(readOrder(in, word == "crossing"));
        } else {
            std::string rest;
            std::getline(in, rest);
        }
    }
    return w;
}

WatchOrderCheck watch_CheckOrders(const std::vector<WatchOrder>& orders, uint32_t cars, uint32_t fromLap, double slack)
{
    WatchOrderCheck check;
    std::vector<double> along(cars, 0.0), last(cars, 0.0);
    std::vector<bool> followed(cars, false), pit(cars, false);
    uint32_t hudWrong = 0;
    for (const WatchOrder& o : orders) {
        if (!(o.length > 0.0) || o.places.size() != cars)
            continue;
        const double half = o.length / 2;
        // Takes the short way round the lap: with a length of 1000, going from 990 to 10 gives
        // -980, which becomes +20.
        auto wrap = [&](double d) { return d >= half ? d - o.length : d < -half ? d + o.length : d; };
        // Mirrored for a reversed race, so that driving forward always raises the value.
        const auto racing = [&](double distance) { return o.reversed ? o.length - distance : distance; };
        // The first sight of the field: each car where it lies from the leader.
        const double lead = racing(o.places[0].distance);
        for (const WatchPlace& p : o.places) {
            if (p.car >= cars)
                continue;
            const double at = racing(p.distance);
            if (!followed[p.car])
                along[p.car] = wrap(at - lead);
            else
                along[p.car] += wrap(at - last[p.car]);
            followed[p.car] = true;
            last[p.car] = at;
            // Stays set once seen: a pit visit keeps the car out of the pair comparisons in later
            // orders too.
            pit[p.car] = pit[p.car] || p.pit;
        }
        check.crossings += o.crossing ? 1 : 0;
        for (size_t a = 0; a < o.places.size(); ++a)
            for (size_t b = a + 1; b < o.places.size(); ++b) {
                const WatchPlace& ahead = o.places[a];
                const WatchPlace& behind = o.places[b];
                if (ahead.car >= cars || behind.car >= cars || ahead.lap < fromLap || behind.lap < fromLap ||
                    ahead.finished || behind.finished || pit[ahead.car] || pit[behind.car])
                    continue;
                ++check.compared;
                const double gap = along[behind.car] - along[ahead.car];
                // Positive when the car placed behind lies further on. Inversions are counted past
                // kLinesKept; only their text stops there.
                if (gap > slack && ++check.inversions <= kLinesKept)
                    check.inverted += "step " + std::to_string(o.step) + ": car " + std::to_string(behind.car) +
                                      " at place " + std::to_string(b + 1) + " lies " + std::to_string(gap) +
                                      " m ahead of car " + std::to_string(ahead.car) + " at place " +
                                      std::to_string(a + 1) + "\n";
            }
        for (size_t place = 0; place < o.places.size(); ++place) {
            const WatchPlace& p = o.places[place];
            if (int32_t(p.car) != o.shown || p.finished || p.lap < 1)
                continue;
            ++check.shownChecked;
            char want[16];
            // Place index 2 of 8 cars gives "03/08".
            std::snprintf(want, sizeof want, "%02u/%02u", unsigned(place + 1), unsigned(cars));
            if (o.pos != want && ++hudWrong <= kLinesKept)
                check.hudWrong += "step " + std::to_string(o.step) + ": Pos " + o.pos + ", the order's " + want + "\n";
        }
    }
    if (check.inversions > kLinesKept)
        check.inverted += std::to_string(check.inversions - kLinesKept) + " more\n";
    if (hudWrong > kLinesKept)
        check.hudWrong += std::to_string(hudWrong - kLinesKept) + " more\n";
    return check;
}
