// The fastest a car can go round a track, as a point mass: the speed each
// bend allows its tyres across the path, then passes along the line limited
// by what pushes it (its tyres and its power) and back against it by what
// slows it (its brakes on its tyres). No car driven by anyone goes round
// faster, so the server holds each car's sectors to these times.
#pragma once
#include "physics/car.h"
#include "scene/world_collision.h"

#include <cstdint>
#include <vector>

// A car as a point mass; every figure a most, never a typical value.
struct PaceCar {
    double lateral = 0.0;  // m/s^2 its tyres hold across the path
    double traction = 0.0; // m/s^2 they push it along
    double braking = 0.0;  // m/s^2 they slow it
    double power = 0.0;    // W/kg: its drive force times its speed, per kg
    double topSpeed = 0.0; // m/s
};

// The car's speed along a closed line, sampled every PACE_STEP m from the
// line's start in the way it is driven.
constexpr double PACE_STEP = 1.0; // m

struct PaceProfile {
    double length = 0.0;       // m, one lap of the line
    std::vector<double> speed; // m/s at k x PACE_STEP
    std::vector<double> time;  // s from the start to k x PACE_STEP; one more entry for the whole lap
};

// A car model's figures from its data record: its grip the most any tyre
// holds on the grippiest road (PACE_GRIP), its drive from its engine's most
// torque at the wheels for its mass (the largest power constant any driver
// of its class gets, computer drivers' pace on top), its top speed at its
// longest gearing (phy_TopSpeed, on the track's gear table). False for data
// a race refuses.
constexpr double PACE_GRIP = 12.0;      // m/s^2, across the path and in braking
constexpr double PACE_DRIVE_ROOM = 1.5; // the engine's push beyond its torque: a slope, a shove
bool pace_CarOf(const CarDataRecord* data, uint32_t carModelId, const float trackGears[PHY_GEARS], PaceCar* out);
// Whether the figures make a car that can drive: each finite and above 0.
bool pace_CarUsable(const PaceCar& car);
// The profile round the map's centre line (closed), driven along the node
// order or against it (reverse). A bend's radius is taken `spread` m wider
// than the centre line's, the room a racing line has on the track's width.
// With `walls`, a bend may also be ridden along its outer wall (the first
// wall out from the centre line, within PACE_WALL_SEARCH m), as fast as the
// car's drive keeps up against the rub (PACE_WALL_RUB of the wall's share
// of the pull across) and, running into the bend faster than that, losing
// speed only as the rub takes it: no car rides a track faster, on its tyres
// or against its walls.
// False for a map that is no closed line or a car that cannot drive.
constexpr double PACE_WALL_SEARCH = 20.0; // m
bool pace_Profile(const WCOL_MAP* map, const PaceCar& car, bool reverse, double spread, PaceProfile* out,
                  bool walls = false);
// Seconds from `from` to `to` m along the line as it is driven (both taken
// round the lap; to before from goes on over the line).
double pace_Time(const PaceProfile& profile, double from, double to);

// What pushes a car besides its tyres: a wall it rides along, or another
// car beside it. Pushed to one side, the car turns as hard as the push
// takes it (the game's cars ride a barrier round a bend faster than their
// tyres alone hold), but the rub costs it speed: the wall's share of the
// pull across, beyond what the tyres give, takes PACE_WALL_RUB of itself
// off the car's speed, which its drive has to make good. So a claimed wall
// ride is held to its drive against the rub, and its pull across to
// nothing more. The sides are those of a pull across (PacePull::across):
// PACE_PUSH_PLUS where above 0.
enum : uint32_t { PACE_PUSH_PLUS = 1, PACE_PUSH_MINUS = 2, PACE_PUSH_BOTH = 3 };
// m from a car's middle to a wall that touches its side (half its width and
// the give of a body pressed on a barrier), and to the middle of another
// car touching it side to side: across its heading (a car's width and the
// give), and along it (a car's length).
constexpr double PACE_WALL_REACH = 2.5;
constexpr double PACE_CAR_REACH = 3.0;
constexpr double PACE_CAR_LENGTH = 5.0;
// Two cars' middles closer than this across lie in one another's bodies:
// neither is beside the other to push it to a side (a car nosing into
// another's tail pushes it along, not across).
constexpr double PACE_CAR_SIDE = 1.0;
constexpr double PACE_WALL_RUB = 0.3;
// The sides a wall within PACE_WALL_REACH of a place could push a car to
// that heads (headX, headZ) there: a probe that far to each side and half
// a metre up, inside a wall's solid (the collision map's wall surfaces, 24
// to 31); none for a place inside a wall itself (pace_InsideWall: a path
// through the infield is no ride along its barrier). `segment` as
// pace_GroundOf's.
uint32_t pace_WallPush(const WCOL_MAP* map, double x, double y, double z, double headX, double headZ, int32_t* segment);
// Whether a place, half a metre up, lies inside a wall's solid: on no
// road, where no car can be (the game's collision keeps its cars out), so
// no wall there has a face towards it to push it by, and no ground under
// it says it flies.
bool pace_InsideWall(const WCOL_MAP* map, double x, double y, double z, int32_t* segment);
// The side another car at (otherX, otherZ) could push a car at (x, z) that
// heads (headX, headZ) to: away from itself, when it touches the car's
// side; 0 when it is too far to touch it so.
uint32_t pace_CarPush(double x, double z, double headX, double headZ, double otherX, double otherZ);
// The distance (m) from a point of the ground along a level direction to
// the first wall, by probes every PACE_STEP / 2 m up to `most` m; `most`
// when none lies within it.
double pace_WallDistance(const WCOL_MAP* map, double x, double y, double z, double dirX, double dirZ, double most,
                         int32_t* segment);

// What a car's states say it did: its path and speed through three of its
// places, and the pull (m/s^2) along that path (forward above 0) and across
// it (to one side above 0, to the other below) that the change of its
// velocity took, in the level plane; the climb of the path in `slope` (rise
// over run), which gravity adds to the pull along it; and the shares of the
// time between the first place and the last the car spent on its tyres and
// off the ground. A place whose car is off its tyres (`air`: in the air, or
// tumbling) has no grip to turn it by; `aloft`, off the ground altogether,
// none to slow it by either.
struct PacePlace {
    double x = 0.0, y = 0.0, z = 0.0; // m
    double time = 0.0;                // s
    bool air = false;
    bool aloft = false;
    uint32_t push = 0; // PACE_PUSH_*: the sides a wall or another car beside it could push it to
};
struct PacePull {
    double speed = 0.0;  // m/s
    double along = 0.0;  // m/s^2, forward above 0
    double across = 0.0; // m/s^2, to one side above 0, to the other below
    double slope = 0.0;  // rise over run of the path
    double tyres = 1.0;  // share of its time on the car's tyres, 0 to 1
    double aloft = 0.0;  // share of its time off the ground, 0 to 1
    uint32_t push = 0;   // PACE_PUSH_*: the sides something beside the car could push it to over that time
};
// False when the places are not in time order or too close in time to say.
// The shares are the three places' own (each half of the time by its two
// ends); pace_JudgePlace takes them from every place between.
bool pace_PullOf(const PacePlace& a, const PacePlace& b, const PacePlace& c, PacePull* out);
// What the air gives a car at a speed (m/s^2): its drag, which at its top
// speed takes all its drive there and below it less with the square of the
// speed, or PACE_AIR_FLOOR (the jitter of states, the scrape of a body
// spinning over the ground), whichever is larger. It holds the car off its tyres across its path
// (nothing there can turn it: it cannot corner) and, aloft, against its
// motion too; off its tyres on the ground, the ground slows it as its
// brakes could.
constexpr double PACE_AIR_FLOOR = 2.0; // m/s^2
double pace_AirPull(const PaceCar& car, double speed);
// What the pull asks of the car, as a share of what it has at that speed,
// each of its figures taken on its tyres for the pull's share of time on
// them and off them for the rest: its grip for the pull across (off its
// tyres the air's) and against its motion (aloft the air's), and along less
// what gravity gives on a slope; and its drive at that speed for the
// forward part, off its tyres as on them (a shove from a car behind gives
// no more for longer than a moment). 1 is the car at its limit. `side` judges the pull
// across to one side only (+1 where it is above 0, -1 below, 0 either), as
// a car off its tyres is judged: knocks from side to side turn it nowhere,
// a bend turns it one way all through.
double pace_Demand(const PaceCar& car, const PacePull& pull, int side = 0);

// Whether a state has the car on its tyres: its body's height over the
// ground under it (the highest ground plane of the collision map there,
// found from PACE_GROUND_DEPTH m below the body; walls and what stands on
// the ground left out) and its body's up axis against that ground's normal.
// A body more than PACE_AIR_HEIGHT m up is in the air (a car standing on
// its wheels has its body's origin some 0.3 m up; flat out over a kerb,
// with a wheel off the ground, well below 1 m), and one whose up axis is
// tilted more than PACE_TUMBLE_TILT's angle off the ground's normal (over
// 60 degrees: on its side or its roof) tumbles.
constexpr double PACE_GROUND_DEPTH = 10.0; // m
constexpr double PACE_AIR_HEIGHT = 1.2;    // m
constexpr double PACE_TUMBLE_TILT = 0.5;   // the cosine of the tilt
struct PaceGround {
    double height = 0.0;  // m over the ground; infinite when none lies within PACE_GROUND_DEPTH m below
    double upright = 1.0; // the cosine of its tilt: 1 upright, -1 on its roof
    int32_t surface = -1; // of the ground under it, -1 none
};
// `segment`: the map's segment the car was last found in (-1 none), kept
// up to date for its next state. An orientation of no length (no unit
// quaternion, q0 the scalar) counts as upright: a state cannot claim a
// tumble it does not describe.
bool pace_GroundOf(const WCOL_MAP* map, const float position[3], const float orientation[4], int32_t* segment,
                   PaceGround* out);
bool pace_OffTyres(const PaceGround& ground);
// Whether it is off the ground altogether: more than PACE_AIR_HEIGHT m up.
bool pace_Aloft(const PaceGround& ground);

// The judge of a car's pull over its states: each state with the one some
// PACE_PULL_SPAN s before it and the one as far before that (so that the
// jitter of single states weighs little), and the least demand over the last
// PACE_PULL_SUSTAIN s: a knock or a reset is a moment over the car's limit,
// a corner or a straight driven faster than the car can is a sustained one.
// Each pull is judged by the share of its time the places it spans (all of
// them, not its three alone) have the car on its tyres, and all pulls in
// one line of time, on the ground, in the air and between: a state claimed
// off its tyres now and then or all through a bend only takes grip away,
// and a flight (which pulls nothing) lies between the knocks either side of
// it. A pull wholly on the tyres is judged whichever way it turns the car;
// one off them is judged for each side apart and the larger kept: knocks
// from side to side off the tyres keep nothing up, a bend does.
// A state less than PACE_PULL_STEP s after the last one judged is passed
// over, so that the rings hold those times at any state rate.
constexpr double PACE_PULL_SPAN = 0.25;   // s
constexpr double PACE_PULL_SUSTAIN = 2.5; // s
constexpr double PACE_PULL_STEP = 0.05;   // s
enum : uint32_t { PACE_PULL_PLACES = 48, PACE_PULL_DEMANDS = 64 };
struct PaceDemands {
    double time[PACE_PULL_DEMANDS] = {};
    double plus[PACE_PULL_DEMANDS] = {};  // the demand, the pull across judged where above 0 only
    double minus[PACE_PULL_DEMANDS] = {}; // where below 0 only
    uint32_t count = 0, next = 0;
};
struct PaceJudge {
    PacePlace places[PACE_PULL_PLACES];
    uint32_t placeCount = 0, placeNext = 0;
    PaceDemands demands;
    uint32_t airPulls = 0; // pulls judged with some of their time off the tyres
};
void pace_JudgeStart(PaceJudge* judge);
// Takes a state's place; the demand the car has kept up for the last
// PACE_PULL_SUSTAIN s up to it, or a value below 0 while that cannot yet
// be said (too few states so far) and for a state passed over.
double pace_JudgePlace(PaceJudge* judge, const PaceCar& car, const PacePlace& place);

// The turn of a car's path kept up, however its states are spaced. Its
// heading at a moment is a secant's, from where its path was a span / 2 s
// before to where it was as long after (the path straight between its
// states), and the pull across it is the secant's turn a second times the
// speed along the path over the secant, averaged over PACE_TURN_WINDOW s of
// the secants' middles by a smooth bell. A secant sees no corners, only
// where the path has gone: the chords of a polygon drawn round a bend turn
// their secants as the arc's do, sent at the corners alone or wiggled
// between them. A secant spreads each corner's turn over its span, evenly
// so where the corners are the span apart, so each of PACE_TURN_SPANS is
// judged and the largest pull kept: corners 0.5 to 1.0 s apart each meet
// a span that spreads them about evenly, and the bend's turn a second is
// the arc's (corners 1.2 s apart, 43 degrees each at 1.6 g on the sample
// oval, lose the half-turns at the bend's ends and keep up 0.95 of the
// arc's). A knock (a moment's turn, then none) turns the secants over
// one span only: it weighs in windows ending no more than the longest span
// plus the window after it, so kept up over PACE_TURN_SUSTAIN s (longer
// than those, with room for the arrivals' jitter) it keeps nothing up,
// while a bend of the sample oval at 1.6 g (5 s) holds the longest span,
// a window and the sustain inside it. Each state is timed twice, by the
// judge's clock and by when it came to the server, and each pull judged on
// the one that makes it larger: a client's clock run fast makes the
// arrivals' pull the larger, and the arrivals' jitter (a game sending a
// frame's states at once) weighs little over a span. The pull is judged as
// on the car's tyres whatever its states claim (a claimed roll or flight
// takes no turn away).
constexpr double PACE_TURN_SPANS[] = {0.6, 0.8, 1.0, 1.2}; // s
constexpr double PACE_TURN_WINDOW = 1.1;                   // s
constexpr double PACE_TURN_SUSTAIN = 2.5;                  // s, over the arrivals' clock
constexpr double PACE_TURN_GRID = 0.05;                    // s between the secants weighed
constexpr double PACE_TURN_STEP = 0.025;                   // s between two places kept, by the judge's clock
constexpr double PACE_TURN_SECANT = 1.0;                   // m: a secant shorter has no heading of its own
enum : uint32_t { PACE_TURN_PLACES = 128, PACE_TURN_CLOCKS = 2 };
struct PaceTurnPlace {
    double x = 0.0, z = 0.0;            // m
    double time[PACE_TURN_CLOCKS] = {}; // s: the judge's clock, the arrivals'
    uint32_t push = 0;                  // PACE_PUSH_*
};
struct PaceTurn {
    PaceTurnPlace places[PACE_TURN_PLACES];
    uint32_t placeCount = 0, placeNext = 0;
    PaceDemands demands;      // timed by the arrivals' clock
    double lastDemand = -1.0; // s of the judge's clock of the last demand put in the ring
};
void pace_TurnStart(PaceTurn* turn);
// The pull across the path over the window ending at the latest place, by
// one clock (0 the judge's, 1 the arrivals') and secants `span` s long, in
// m/s^2 (to one side above 0), and the speed over it; false while the
// places do not cover the window and the span before it.
// `along`, when given, the change of that speed a second over the window.
bool pace_TurnPull(const PaceTurn& turn, uint32_t clock, double span, double* across, double* speed,
                   double* along = nullptr);
// Takes a state's place (its times by the two clocks); the demand across
// its path it has kept up for the last PACE_TURN_SUSTAIN s, or below 0
// while that cannot be said and for a place passed over.
// `push`: the sides a wall or a car beside it could push it to there
// (PACE_PUSH_*); a pull across to such a side, in any window reaching back
// over the place, is judged as a ride along it.
double pace_TurnPlace(PaceTurn* turn, const PaceCar& car, double x, double z, const double time[PACE_TURN_CLOCKS],
                      uint32_t push = 0);

// Aloft, a car falls as gravity has it: only a launch (the ground's push
// off a kerb or a crest, a knock) sends it up, and that is a moment; then
// it climbs slower and slower. Each three places of a flight (every one off
// the ground, more than PACE_AIR_HEIGHT m over it) over which the car
// climbs more than PACE_RISE m/s all through give the pull up its path,
// and what holds the car up against gravity (PACE_FALL, less than the
// game's own) over what the air can give (pace_AirPull) is its demand. The
// median of the flight's last PACE_FLIGHT_PULLS of those, once it has
// lasted PACE_FLIGHT_SUSTAIN s, is the demand it keeps up: knocks in a
// pile-up are moments between falls, and a car lying on a wall or held up
// by others climbs nowhere, but a path that climbs through the air without
// slowing as it should holds the car up all its way.
constexpr double PACE_FALL = 9.81;          // m/s^2
constexpr double PACE_RISE = 0.5;           // m/s
constexpr double PACE_FLIGHT_SUSTAIN = 0.5; // s
enum : uint32_t { PACE_FLIGHT_PULLS = 32 };
struct PaceFlight {
    PacePlace places[2]; // the flight's last two places
    uint32_t placeCount = 0;
    double from = 0.0; // s, its first place
    double demand[PACE_FLIGHT_PULLS] = {};
    uint32_t count = 0, next = 0;
};
void pace_FlightStart(PaceFlight* flight);
// Takes a state's place: `aloft` when it is off the ground (pace_Aloft).
// The demand the flight keeps up, or below 0 on the ground, while that
// cannot yet be said, and for a place passed over.
double pace_FlightPlace(PaceFlight* flight, const PaceCar& car, const PacePlace& place, bool aloft);

// The turn of a stretch of a car's path between any two of its states
// from PACE_STRETCH_SHORTEST to PACE_STRETCH_LONGEST s apart (a bend's
// length), however its states between are spaced, silenced or timed: a
// path of length L whose curvature nowhere passes k ends at least
// 2 sin(k L / 2) / k from where it began (an arc is the path that turns
// most), so how near its ends lie for its length gives the least curvature
// it took, and that at the speed it claims between them the least pull
// across. The speed is the least of the claim's over the stretch (by each
// clock, the larger kept), over runs of at least PACE_STRETCH_PACE s of
// states at most PACE_STRETCH_CHORD s apart (a silence's chord is slower
// than the path it stands for, and a kink between two states cuts their
// chord short, not a run's path), or the whole stretch's where it has
// none: where the car slowed, its path may turn as tight as that speed
// lets it. A stretch with a wall or another car beside
// the car anywhere along it, on the side that could have turned it so, is
// judged as a ride along it (pace_StretchPlace). A knock, a moment's turn,
// is a short kink in a path at least PACE_STRETCH_SHORTEST s long and keeps
// little up.
constexpr double PACE_STRETCH_SHORTEST = 2.5;  // s
constexpr double PACE_STRETCH_LONGEST = 8.0;   // s
constexpr double PACE_STRETCH_CHORD = 0.6;     // s
constexpr double PACE_STRETCH_PACE = 0.25;     // s: the least run of such states a speed is taken over
constexpr double PACE_STRETCH_EVERY = 0.2;     // s between the stretches' starts weighed
enum : uint32_t { PACE_STRETCH_PLACES = 384 }; // PACE_STRETCH_LONGEST at one place each PACE_TURN_STEP, and room
// A state as the stretches take it.
struct PaceStretchState {
    double x = 0.0, y = 0.0, z = 0.0;   // m
    double time[PACE_TURN_CLOCKS] = {}; // s: the judge's clock, the arrivals'
    uint32_t push = 0;                  // PACE_PUSH_*: what pushes it there (a silence's wall included)
    uint32_t wallPush = 0;              // PACE_PUSH_*: the part of that a wall could give
    uint32_t cars = 0;                  // the other cars beside it that could push it, a bit each (1 << index)
    bool air = false;                   // off its tyres (in the air, or tumbling)
};
struct PaceStretchPlace {
    double x = 0.0, y = 0.0, z = 0.0;   // m
    double time[PACE_TURN_CLOCKS] = {}; // s: the judge's clock, the arrivals'
    double along = 0.0;                 // m of the path from the first place kept
    uint32_t push = 0;                  // PACE_PUSH_*
    uint32_t wallPush = 0;              // PACE_PUSH_*
    uint32_t cars = 0;
    bool air = false;
};
struct PaceStretch {
    PaceStretchPlace places[PACE_STRETCH_PLACES];
    uint32_t placeCount = 0, placeNext = 0;
};
void pace_StretchStart(PaceStretch* stretch);
// What could have pushed a car over a silence (its next state more than
// PACE_STRETCH_CHORD s after the last, by the judge's clock): the chord
// across the silence stands for an arc that leaves the last state as the
// car was heading there and turns as much again by the next, and a wall
// within PACE_WALL_REACH of that arc's middle, on its outer side, or one
// that arc's middle lies beyond, could have turned it (a lossy link hiding
// a ride along a barrier). 0 for no silence or no such wall.
uint32_t pace_SilencePush(const WCOL_MAP* map, const PaceStretch& stretch, double x, double y, double z, double time,
                          int32_t* segment);
// Takes a state; the largest demand any stretch ending there asks, or
// below 0 while none can be judged and for a state passed over (less than
// PACE_TURN_STEP s after the last by the judge's clock). `span`, when
// given, the stretch's time by the judge's clock. A stretch something
// could have turned is a ride along it: the turn beyond the tyres is paid
// for by the rub (PACE_WALL_RUB of the push), which the car's drive has
// to make good; a silence hides where the car rode, not how fast. Where
// the car was off its tyres anywhere along such a stretch it was thrown,
// not riding: a crash's knocks are left to the other judges.
// Each stretch is also held to the mean pull between its ends and the
// state nearest its middle (their second divided difference by the
// judge's clock): whatever path a car took through three places at those
// times, the change of its velocity over them took at least that pull at
// some moment, so a bend hidden between states spaced however far apart
// is a pull like any other: a clock run fast to stretch a bend gains no
// more than the judge's clock lets it. Only where nothing pushed the car
// to the side the stretch turns and it stayed on its tyres; a slope's
// gravity and the air's drag are given on top of the tyres' grip.
// Where only other cars could have pushed it (no wall), a push between two
// cars pushes both, each away from the other: what one gains the other
// loses, so the pair's middle (each place the middle of the two cars'
// places at that time, the other's taken from its own states, `others`
// by index, `self` this car's index among them) is held to the tyres' grip
// as a lone car's mean pull is. The pair is excused where the other's
// states do not cover the stretch, or a wall, a third car or a flight
// could have pushed it there.
double pace_StretchPlace(PaceStretch* stretch, const PaceCar& car, const PaceStretchState& state,
                         double* span = nullptr, const PaceStretch* const* others = nullptr, uint32_t otherCount = 0,
                         uint32_t self = 0);
