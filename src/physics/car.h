// The car record: one per grid position in the car table of the race set-up,
// shared by every race-time subsystem. The race set-up fills the identity
// fields and the human's car set-up; the physics set-up derives the rest from
// the car's data record in the car table ("Data\Car\Cars.Bin").
//
// Also here: the two tables the record points into, the car data records of
// "Data\Car\Cars.Bin" (1608 bytes each) and the driver records of
// "Data\Drivers\Drivers.Bin" (40 bytes each), with their readers and writers.
#pragma once
#include "physics/driver_block.h"
#include "scene/records.h"
#include "scene/world_collision.h"
#include "shell/control_record.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint32_t {
    PHY_MAX_CARS = 19,
    PHY_NAME_SIZE = 32,
    PHY_WHEELS = 4,
    CAR_SETUP_WORDS = 21,
    CAR_DATA_WORDS = 402,
    CAR_DATA_SIZE = CAR_DATA_WORDS * 4, // 1608 bytes in the file
    DRIVER_NAME_SIZE = 32,
    DRIVER_ENTRY_SIZE = 40,
    DRIVER_ID_NONE = 255,
};

// A driving line of the computer drivers; the physics only hands it on.
struct AI_PATH;
struct PHY_CARSETUP;

enum : uint32_t {
    PHY_PLAYER_HUMAN = 0,
    PHY_PLAYER_COMPUTER = 1,
    PHY_PLAYER_NETWORK = 2,
};

// One 32-bit word of a car data record: a u32 or an f32 by its index.
union PhyWord {
    uint32_t u;
    int32_t i;
    float f;
};

// Word indices of a car data record ("Data\Car\Cars.Bin"), the only place
// where the car's numbers are kept by position.
enum CarDataWord : uint32_t {
    CARDATA_GEAR_COUNT = 1,      // u32, forward gears 1..6
    CARDATA_DRIVE_TYPE = 2,      // u32, 0 front, 1 rear, 2 all wheels
    CARDATA_TURBO = 3,           // f32, 0 = no turbo
    CARDATA_BOOST = 4,           // f32, boost constant
    CARDATA_MODEL = 7,           // u16 in the low half: body model number ("Car%02uA.PDO")
    CARDATA_TYRE_MODEL = 80,     // u32, variant A's tyre number ("tarmac_t0%03u.pdo"); variant v at byte (v + 16) x 20
    CARDATA_MASS = 100,          // f32 kg
    CARDATA_POWER = 101,         // f32, power multiplier
    CARDATA_ENGINE_VALUE = 104,  // f32
    CARDATA_RATIO_REVERSE = 105, // f32, then gears 1..6 at 106..111
    CARDATA_TYRE_FRONT = 114,    // f32, the front axle's tyre value; rear at 115
    CARDATA_MOUNTS = 116,        // f32 m, (x, y, z) of wheels 0..3 at 116..127
    CARDATA_INERTIA = 128,       // f32, factors of x, y, z at 128..130
    CARDATA_BODY_POINTS = 131,   // f32 m, 12 x (x, y, z) at 131..166
    CARDATA_HULL_PLANES = 170,   // 10 x (normal x, y, z, distance m) at 170..209
    CARDATA_POINT_A = 210,       // f32 m, attachment points A, B at 210..215
    CARDATA_BOX_MIN = 228,       // f32 m, the car's bounding box: minimum x, y, z at 228..230
    CARDATA_BOX_MAX = 231,       // f32 m, maximum x, y, z at 231..233
    CARDATA_POINTS_C = 234,      // f32 m, C0..C3 at 234..245
    CARDATA_POINTS_D = 246,      // f32 m, D0..D3 at 246..257
    CARDATA_DIRECTIONS_E = 258,  // unit, E0..E3 at 258..269
    CARDATA_POINTS_F = 270,      // f32 m, F0..F3 at 270..281
    CARDATA_RATIO_295 = 295,     // f32, divided by -word 296
    CARDATA_RATIO_296 = 296,
    CARDATA_SUSPENSION = 297,    // f32, A..D at 297..300
    CARDATA_WORD_301 = 301,      // f32
    CARDATA_WORD_302 = 302,      // f32
    CARDATA_OUTLINE_COUNT = 304, // u32, points of the shadow outline
    CARDATA_OUTLINE = 305,       // f32 m, the outline's (x, y, z) in the car's axes from here on
};

enum : uint32_t {
    PHY_GEARS = 6,
    PHY_BODY_POINTS = 12,
    PHY_HULL_PLANES = 10,
    PHY_WHEEL_STATES_GRIP = 0x1111, // every wheel's nibble 1: gripping
};

// A collision-map query that the car keeps from step to step, with the
// result words the car's steps add to it.
struct PHY_CAR;

struct PHY_QUERY {
    WCOL_QUERY query;
    int32_t surface; // surface id found by the last ground query, -1 none
    uint32_t flags;  // which cached answers need refreshing; 0x3F all
};

// One wheel. Wheels 0 and 1 are the front axle, 2 and 3 the rear (wheel
// index >> 1 is the axle); wheel 2 is on wheel 1's side.
struct PHY_WHEEL {
    float spin;            // rad/s
    float driveTorque;     // N m, this step
    float brakeTorque;     // N m, this step
    float load;            // N, negative when the tyre is loaded
    float suspensionForce; // N along the ground normal
    float tyreValue;       // m, the axle's tyre value (suspension travel) times the driving-mode factor
    float steerOffset[2];  // m, x and z of the steered contact point
    float slipTangent;     // relaxed tangent of the slip angle
    float slipRatio;       //
    // The arc tangent the wheel loop last took of a slip tangent, with that
    // tangent (a pair only while slipAtanSet): the drivetrain's next step
    // reuses it for the same tangent, bit for bit, instead of taking it again.
    float slipAtanOf, slipAtan;
    uint32_t slipAtanSet;

    // What effects and sound read of the wheel: the wheel loop writes the
    // speeds, the point in body axes and its velocity every step, the
    // frame's update (phy_WheelContactUpdate) the world's point and
    // directions from them.
    float contactSpeed[2];    // m/s at the contact point: [0] along the rolling direction, [1] sideways
    float contactLocal[3];    // body axes; a wheel in the air hangs at its full travel
    float contactPoint[3];    // world
    float contactVelocity[3]; // m/s, body axes; 0 in the air
    float contactHeading[3];  // world, the contact velocity's direction, 0 when still or in the air
    float contactAcross[3];   // world, ground normal x heading

    float mount[3];        // m, body axes, y lowered by the wheel radius
    uint32_t object;       // scene handle of the wheel
    float groundNormal[3]; // world axes
    PHY_QUERY ground;      // the wheel's ground query
    int32_t surface;       // surface id under the wheel, -1 none
    float compression;     // 0..1, 1.0 = no ground
    float compressionRate; // 1/s
    float groundDistance;  // m along the wheel's ray
    float lateralGrip;     // 0..1, how much of the tyre's sideways grip is in use; above 0.999 it slides
};

// The contact of the body with the world (walls, kerbs, the ground).
struct PHY_CONTACT {
    uint32_t flags;    // bit 0 contact, 0x80 wall, 0x100 scrape
    float timer;       // s since the contact began
    float normal[3];   // world axes
    float penetration; // m
    float point[3];    // world axes
    int32_t surface;   //
    float bodyShare;   // the body's share of the car's weight
    uint32_t code;     // 45 asks for the car to be reset
};

// The strongest knock of a car-against-car contact, for sound, effects,
// damage and the black flag.
enum : uint32_t {
    PHY_CRASH_CAR = 64, // event id of a car-against-car knock
    PHY_CRASH_STATE = 2,
    // Steps without a knock after which a contact is over and its record
    // cleared: a rule that reads the record (the black flag) judges the
    // contact it describes, never one from long ago. 0.2 s, as long as a
    // car-against-car contact holds its timer.
    PHY_CRASH_QUIET_STEPS = 32,
};
struct PHY_CRASH {
    float strength;     // N s, the strongest impulse of the contact
    uint32_t counter;   // steps since the contact's latest knock; the record ends at PHY_CRASH_QUIET_STEPS
    uint32_t kind;      // PHY_CRASH_CAR, or the surface id of a knock against the world
    uint32_t state;     // PHY_CRASH_STATE
    float point[3];     // world axes
    float direction[3]; // world axes
    PHY_CAR* other;     // the car knocked into, null for the world
};

// The car's dynamic state and the constants the set-up derives for it.
struct PHY_DYNAMICS {
    float speedKmh;                       // |longitudinal speed| x 3.6
    float engineRpm;                      // rpm
    float boost;                          // 0.1 .. 100
    float boostScale;                     // 1.0 after a reset
    float steerAngle[2];                  // rad, front wheels 0 and 1
    float throttle;                       // 0..1
    float brake;                          // 0..1
    float rollingDragWeight;              // weight of a surface's rolling coefficient in the drag, 0 at set-up
    uint32_t gear;                        // 0 reverse, 1..6 forward
    float powerFactor;                    // from the power constant, reduced by engine faults
    float turboFactor;                    // 0 = no turbo
    float ratio[1 + PHY_GEARS];           // gearbox ratios: [0] reverse, [1..6] gears 1..6
    float suspension[4][2];               // pairs A, B, C, D (both words equal)
    float brakeTorque[PHY_WHEELS];        // N m at full brake, wheels 0..3
    uint32_t driveType;                   // 0 front, 1 rear, 2 all wheels
    float upshiftKmh[PHY_GEARS];          // km/h, gears 1..6
    float finalDrive;                     // 5.0
    float wheelRadius;                    // m
    float wheelWidth;                     // m, the second wheel dimension
    float wheelCircumference;             // m
    float airKZY;                         // down-force of the aerodynamic force
    float airKZZ;                         // drag of the aerodynamic force
    float weightShare;                    // 2 x |rear axle z| / wheelbase
    float mountHeight;                    // m, front mount y + 0.2
    float carWord301;                     // car data word 301
    float carWord302;                     // car data word 302
    float carRatio295;                    // car data word 295 / -word 296
    float boostTime;                      // s, boost time constant
    float engineValue;                    // derived from car data word 104
    uint32_t gearCount;                   // forward gears
    uint32_t manual;                      // 1 manual gearbox, 0 automatic
    uint32_t manualAtInit;                // manual as phy_Init found it
    uint32_t tyreType;                    // 0..2: tyre wear rule and surface-table column
    const int16_t* torqueTable;           // 1/16384 of full torque, one entry per 78.125 rpm
    PHY_CARSETUP* setup;                  // the human's own set-up or the shared computer set-up
    uint32_t controlFlags;                // bit 0 buttons, 3 clutch open, 5 idling, 16..19 wheel on the ground
    uint32_t wheelStates;                 // a nibble per wheel: 1 gripping, 2 sliding
    uint32_t shiftState;                  // 0 none, 1 up-shift, 2 down-shift
    float shiftTimer;                     // s
    float throttleTime;                   // s the throttle has been held at 0.1 or more
    float driveTimer;                     // s, counted down by the drive step
    float wheelFactor[PHY_WHEELS];        // 1.0 after a reset; below 0.5 on both wheels of an axle scrapes
    float spinAngle[PHY_WHEELS];          // rad, displayed
    float shownSteer[2];                  // rad, displayed
    float distance;                       // m driven, for tyre wear
    float tyreGrip;                       // 0.9..1.0
    uint32_t contactState;                // cleared at set-up
    uint32_t bodyPointCount;              // 12
    float mass;                           // kg
    float invMass;                        // 1/kg
    float boundRadius;                    // m, of the body collision points
    float velocity[3];                    // m/s, world axes
    float bodyVelocity[3];                // m/s, body axes (x right, y up, z forward)
    float angularVelocity[3];             // rad/s
    float angularMomentum[3];             // kg m^2/s
    float externalForce[3];               // N, gravity and air
    float totalForce[3];                  // N, world axes
    float bodyForce[3];                   // N, body axes
    float torque[3];                      // N m
    float bodySphereCentre[3];            // m, the body object's bounding sphere centre
    float inertia[3];                     // kg m^2
    float invInertia[3];                  // 1 / (kg m^2)
    float orientation[4];                 // quaternion q0 (scalar), q1, q2, q3
    TMAT3* bodyTransform;                 // transform of the body's scene object
    uint32_t bodyObject;                  // scene handle of the body
    float bodyPoint[PHY_BODY_POINTS][3];  // m, body axes
    float hullNormal[PHY_HULL_PLANES][3]; // body axes, outward
    float hullDistance[PHY_HULL_PLANES];  // m: a point p is outside when n . p + d > 0
    PHY_CONTACT contact;
    // Kept by the body step from one step to the next.
    float loadMoment[2];        // N m: lateral and longitudinal tyre-force moments for the next load split
    float lastContactNormal[3]; // world axes, the body contact's normal of the step before
    // rad, atan(-vx / vz) of the body velocity (0 at vz 0): most steps no
    // tyre reads it, so its arc tangent is taken when first read, from the
    // step's -vx / vz (valid while bodySlipTaken is 0). Read it through
    // phy_BodySlipAngle.
    float bodySlipAngle;
    float bodySlipTangent;
    uint32_t bodySlipTaken;
    // The wheel loop's sines and cosines of its four steer angles, with the
    // angles (valid while steerTrigSet): steering held still takes neither again.
    float steerTrigOf[PHY_WHEELS], steerSin[PHY_WHEELS], steerCos[PHY_WHEELS];
    uint32_t steerTrigSet;
    // Stuck and stopped timers (s).
    float stopTime;     // below 2 km/h
    float groundTime;   // wheels touching without a break while upside down
    float tipTime;      // too few wheels down and hardly moving
    float stuckTime[2]; // full throttle without moving: [0] reverse, [1] gear 1
    float resetTime;    // since the reset began
};

// Where the car's lights, effects and sound sources sit, in world axes.
struct PHY_ATTACHMENTS {
    float steeredForward[3];
    float forward[3];
    float steeredRight[3];
    float right[3];
    float up[3];
    float pointA[3];
    float pointB[3];
    float pointC[4][3];
    float pointD[4][3];
    float pointF[4][3];
    float directionE[4][3];
};

// The car set-up record: 21 32-bit words, as the front end edits it, the
// preferences keep it and the physics reads it.
struct PHY_CARSETUP {
    float gearRatio[6];        // factor per gear, 0.8 .. 1.2
    float brakeBalance;        // 0 .. 2, front share x balance, rear x (2 - balance)
    uint32_t antiSpinSystem;   // 1 selects the stronger launch-traction rule
    uint32_t antiRollBarFront; // 0..2, suspension factor rows A..D
    uint32_t antiRollBarRear;
    uint32_t dampersFront;
    uint32_t dampersRear;
    uint32_t toeFront;        // 0..16
    uint32_t toeRear;         // 0..10
    uint32_t camberFront;     // 0..6
    uint32_t camberRear;      // 0..6
    uint32_t rideheightFront; // 0..2
    uint32_t rideheightRear;  // 0..2
    uint32_t editorWord18;    // written by the car set-up editor
    uint32_t editorWord19;
    float editorWord20;
};
static_assert(sizeof(PHY_CARSETUP) == CAR_SETUP_WORDS * 4);

// The five control words that the input layer writes each step.
struct PHY_CONTROLS {
    uint32_t buttons; // bit 0 copied to the control flags, 1 shift up, 2 shift down, 4 clutch
    float axisA;      // 0..1, the throttle action
    float axisB;      // 0..1, the brake action
    float third;      // 0..1, action 4; handed to the drive step
    float steering;   // -1 .. 1
};

// One car model of the car table: 402 32-bit words, each a u32 or an f32 by
// its index (1 gear count, 2 drive type, 3 turbo factor, 100 mass ...).
struct CarDataRecord {
    PhyWord word[CAR_DATA_WORDS];
};

// One driver of the driver table.
struct DriverEntry {
    char name[DRIVER_NAME_SIZE]; // zero-terminated in the file; kept terminated here
    uint8_t speed;               // 0..255; the physics reads it as the driver's rating
    uint8_t aggression;          // 0..255
    uint8_t reserved[6];
};

// What the car sound layers play from and write back, built after each
// physics step of the car.
enum : uint32_t {
    PHY_SOUND_UPSHIFT = 0x01,
    PHY_SOUND_DOWNSHIFT = 0x02,
    PHY_SOUND_PIT = 0x04, // the driver block's pit flag is 1
    PHY_SOUND_IDLE = 0x08,
    PHY_SOUND_BLACK_FLAG = 0x10,
    PHY_SOUND_DISQUALIFIED = 0x20,
    PHY_SOUND_HANDBRAKE = 0x40, // above 0.1, human and computer cars
    // Set in the acknowledge word by the sound layers each frame they read
    // the car; the next body step then starts the contact values afresh.
    PHY_SOUND_ACKNOWLEDGED = 0x03,
};
struct PhyCarSound {
    float velocityDirection[3]; // unit vector of the body velocity
    uint32_t soundFlags;        // PHY_SOUND_*
    uint32_t gear;              // 0 reverse
    float longitudinalSpeed;    // m/s, signed
    float engineRpm;            // rpm
    float boost, throttle, brake;
    float skidLevel[PHY_WHEELS]; // 0..1
    float spinLevel[PHY_WHEELS]; // -1..1
    float loudness;
    int16_t wheelMaterial[PHY_WHEELS] = {-1, -1, -1, -1}; // material numbers, -1 none
    // Contacts since the sound layers last acknowledged: the body's scrape
    // (friction) and the strongest knock (collision), sharing one material
    // and one position, the later writer's.
    float frictionValue;       // the scrape's level, 0 none
    uint32_t frictionMaterial; // also the material of a collision
    float contactPosition[3];  // world
    float collisionImpulse;    // N s, the knock's level, 0 none
    uint32_t collisionType;    // 0, 1, 2
    float enginePosition[3];   // world
    float secondPosition[3];   // world, a second point of the body
    float bodyPosition[3];     // world, the body's scene object
    bool hasBody;
    uint32_t bodyContactMask; // one bit per body point touching an obstacle
    uint32_t soundEvent;      // bit 0 a backfire started, bit 1 the boom layer runs
    float remarkValueE;
    uint32_t remarkEnable;
    uint32_t soundAcknowledge; // bits 0 and 1 set by the sound layers each frame
    // Kept by the sound layer for the network record; only their encoding
    // is the physics' business.
    uint32_t modeWord;   // 0..7
    float modeFlag[2];   // each sets a mode bit above 0.2
    uint8_t sixBitValue; // 0..63
    // Slip values the skid levels are shaped from; the sound layer decides
    // who writes them.
    float slipValue; // the car's
    float wheelSlipValue[PHY_WHEELS];
    uint16_t surfaceClass[PHY_WHEELS]; // the wheel's grip nibble
    float rimSpeed[PHY_WHEELS];        // m/s
    uint16_t blackFlagLap;             // the lap the black flag was shown at, else 0
    // A one-shot scrape of the body, posted when an axle's wheels are both
    // badly damaged; pending while strength or id is set.
    float scrapeStrength;
    uint32_t scrapeId;
    uint32_t scrapeKind;
    float scrapePosition[3]; // world
    uint32_t scrapeWord[2];
};

// A car's state as the network records carry it: what a remote car is shown
// from, and what the human car's own record unpacks into.
struct PHY_NETSTATE {
    float position[3];     // m
    float axis[3];         // a unit direction of the body
    float orientation[4];  // quaternion q0 (scalar), q1, q2, q3
    float speedMagnitude;  // m/s, the speed without its sign, 0 .. 255
    float engineRpm;       // rpm
    float cleared;         // 0 after every receipt
    float steering;        // -1..1
    float steeringCopy;    // the steering value again
    float wheelLevel[4];   // 0..1
    float wheelBalance[4]; // -1..1
    float wheelValue[4];   // 0..1
    int32_t wheelType[4];  // -1..31
    uint32_t modeBits;     // 0..7
    uint8_t damageAndSound; // engine damage (0..3) in the top two bits, the sound's six-bit value below
    uint8_t modeLowBits;   // 0..31
    uint8_t damageBits;    // the collision damage's bits
};

// The car's race progress and result: the race order step keeps the lap,
// sector and time fields every step, the race end and the network layer
// write the result fields (PHY_CAR::result*), and the in-race display reads
// them. Times in ticks of 1/10000 s unless said otherwise.
enum : uint32_t {
    PHY_SECTORS = 8,
    PHY_LAP_ROWS = 27,                 // laps 0..26: a race of 25 laps ends as lap 26 begins
    PHY_STATUS_FINISHED = 1u << 30,    // in statusFlags
    PHY_STATUS_WRONG_WAY = 1u << 31,   // in statusFlags
    PHY_CARFLAG_OUT_OF_RACE = 1u << 0, // in carFlags: out of the race (a network player who left)
    PHY_CARFLAG_ASSISTS = 1u << 1,     // in carFlags: drives with the computer's assists
    // In carFlags: a computer routine drives the car, the player's car too
    // (handed to it for a whole race, or once it has finished). Its controls
    // are not applied and its force feedback stops, it has no low-speed
    // torque bonus and takes no lasting damage, and the pit, black-flag and
    // reset zones leave it alone.
    PHY_CARFLAG_COMPUTER = 1u << 30,
};
struct PHY_CARRACE {
    uint32_t totalLaps;      // laps of this car's race
    uint32_t segmentsPerLap; // driving-line segments in one lap
    uint32_t currentLap;     // from 1
    uint32_t segment;        // segment reached within the current lap
    uint32_t position;       // race position from 0
    int32_t currentSector;   // -1 before the first crossing, 0 after the finish line, k after sector line k
    uint32_t lastCrossTime;  // race time of the last sector or finish line crossing
    uint32_t lapStartTime;   // race time at which the current lap began
    uint32_t bestLap;        // 0: no lap yet
    uint32_t raceTime;       // the race time, frozen at the finish
    uint32_t sectorTime[PHY_LAP_ROWS][PHY_SECTORS]; // [lap][s]: race time at sector line s; [lap][0] the lap's start
    char initials[3];                               // two letters and a zero byte
    uint32_t nameTagStep;                           // step count at which the name tag was last triggered
};

struct PHY_CAR {
    uint32_t playerType; // PHY_PLAYER_*
    char name[PHY_NAME_SIZE];

    // Identity written by the race set-up.
    uint32_t carFlags;     // PHY_CARFLAG_*
    uint32_t carModelId;   // index into the car data table
    uint32_t carModelWord; // the word after the model id, 0
    uint32_t viewMode;     // camera view of this car (6 for all but the human)
    uint32_t networkId;    // network players only
    uint32_t gridIndex;    // written when the race binds the focus car
    // The race's result, written at the race end or by the network layer;
    // times in 1/100 s, RACE_NO_TIME (594000) for none.
    uint32_t resultPosition; // place, from 1
    uint32_t resultRaceTime;
    uint32_t resultBestLap;
    PHY_CARRACE race; // lap, sector and time fields of the race

    uint16_t setupWord; // low half of the physics set-up's option word
    uint32_t tyre;      // 0, 1 or 2 (2 the rain tyre)
    uint32_t driverId;  // index into the driver table; DRIVER_ID_NONE when none
    void* loadedModel;  // entry of the loaded-car list holding this car's objects
    int32_t progressValue;

    uint32_t statusFlags; // the lap step's: PHY_STATUS_FINISHED, PHY_STATUS_WRONG_WAY
    float soundEngineRpm; // rpm, for the engine sound
    uint8_t faultFlags;   // bit 0: steering pull
    uint16_t gearboxFaults;
    float jumpCountdown;   // s
    float steeringPull[2]; // rad
    float engineDamage;    // 0..1
    uint32_t eventFlags;
    int32_t eventCode;
    float eventTimer; // s

    PHY_DYNAMICS dyn;
    PHY_WHEEL wheel[PHY_WHEELS];
    const CarDataRecord* carData;
    float lineDistance; // m along the driving line
    PHY_CAR* racePrev;  // race-order list
    PHY_CAR* raceNext;
    const AI_PATH* line;        // the driving line the car follows (main or pit line)
    float trackWidth[2];        // m, left and right of the line at lineDistance
    uint32_t lineFollowCounter; // the computer driver's line counter, 10 after a placement
    float lineFollow[8];        // the computer driver's line-following words, cleared at a placement
    uint32_t tractionAid;       // the computer car's traction-aid word
    uint32_t updateCounter;     // a counter of the per-car update, 10 at a race start
    uint32_t raceState[4];      // lap, progress and race-state words, cleared at a race start
    float gridPosition[3];      // m, where the grid placement puts the car
    float gridHeading[2];       // unit (x, z): the way the race runs at the grid position
    // The body's undamaged vertices per level of detail, kept by the car
    // model's loader; a race start copies them back over a dented body.
    const GE_VECTOR* savedVertices[4];
    uint32_t savedVertexCount[4];
    // Where each of those vertices goes when the body is dented, same count
    // and order; kept by the loader like the saved ones. Null: no dents.
    const GE_VECTOR* damagedVertices[4];
    uint32_t damagedVertexCount[4];
    PHY_QUERY query;                       // the car's own collision-map query
    uint8_t cameraDraw[4];                 // per camera number: how the car drawing shows this car (2 outside view)
    PHY_QUERY pointQuery[PHY_BODY_POINTS]; // one per body collision point
    PHY_ATTACHMENTS attach;
    PHY_DRIVER driver; // the computer driver's state
    float engineHandicap;
    uint32_t carClass;     // 0, 1, or 2 and above
    uint32_t classSubMode; // class 2: 0 limits steering with speed
    uint32_t drivingMode;  // 0 normal, 1..4 special modes of the computer drivers
    // The player's control record with what travels with it (response
    // groups of a replay file, the force-feedback block).
    GInputCar input;
    PHY_CONTROLS controls;
    // Read by the force feedback each frame; the collision and tyre steps
    // write them.
    float collisionForce;    // N, the largest impact of the latest collision, at most 30000
    float collisionSide;     // its sign picks the side the wheel is pushed to
    float steeringLoad;      // sign and size of the steady force on the wheel
    PHY_CARSETUP humanSetup; // the human's own set-up, copied in by the race set-up

    // Read by the computer drivers' line tracking and tyre wear; the car's
    // steps write them.
    float referencePoint[4][3];            // m, body frame: the model's four reference points
    uint32_t wheelSurfaceKind[PHY_WHEELS]; // surface kind under each wheel
    float traction;                        // the driven wheels' traction value
    float wearScale;                       // wear value to output, x 10
    uint8_t physicsFlags;                  // bit 6: wear outputs present
    float wearOutput[PHY_WHEELS];          // 0..1
    uint32_t optionWords[2];               // the human car's two option words

    // Written by the track update each frame.
    float ambientFactor;
    float wetGripBase;
    float ambientDirection[3];

    uint8_t raceStatus; // bits 0 and 1 take the car out of the traffic
    PhyCarSound sound;
    PHY_CRASH crash;
    float crashSecond; // N s, the second strongest-impulse slot
    float crashSecondDirection[3];
    // The black flag for ramming a slower car.
    uint16_t lapsCompleted; // kept by the race logic
    uint32_t flagged;       // 1 once shown the black flag
    uint16_t flagLap;       // laps completed when it was shown
    uint32_t penaltyServed; // 1 once the penalty is served
    uint32_t disqualified;
    PHY_NETSTATE netState; // a network car's received state; the human car's own record
    uint8_t damageBits;    // the collision damage's bits, sent as byte C
    // Lasting damage from knocks, beside the fault block above.
    float cornerDamage[4]; // impact sizes by quarter: [0] x > 0, z > 0; [1] x <= 0, z > 0; [2] both <= 0; [3] x > 0, z
                           // <= 0
    float gearboxDamage;   // 0..1
    uint32_t faultWheel;   // the body point (0..3) picked for the last fault
    // The knock the damage step last took (strongest and second impulse, N s,
    // and the point, world axes): the crash record lasts as long as the
    // contact, and one knock must dent and draw a fault once, not every step.
    float damageKnock[5];

    // Kept by the per-car update from step to step.
    uint32_t racing;                // human car: 1 while the race itself runs (mode 5)
    uint32_t controlSource;         // where the controls come from; 0 while a computer routine drives
    uint32_t controlSourceSaved;    // the player's own source, put back when the computer lets go
    float stuckTime;                // s below 30 km/h while a computer routine drives
    float startHoldTime;            // s of the countdown's hold
    float wetGrip;                  // the tyres' wet-grip term of this step; 0 in a dry race
    uint32_t offLineBand;           // human car: 0 on the line .. 4 far off it
    uint32_t wheelBand[PHY_WHEELS]; // human car: 1 near the line, 4 off it
};

// Table readers: a whole file image into a new memory-manager block (no
// owner). A size that is not a whole number of records is refused as
// corrupt. Null with count 0 for an empty image, or on failure (reported).
CarDataRecord* cardata_ReadTable(const void* data, size_t size, uint32_t* count);
DriverEntry* driver_ReadTable(const void* data, size_t size, uint32_t* count);
// The file images, for tests and the sample-data builder.
std::vector<uint8_t> cardata_WriteTable(const CarDataRecord* records, uint32_t count);
std::vector<uint8_t> driver_WriteTable(const DriverEntry* entries, uint32_t count);
