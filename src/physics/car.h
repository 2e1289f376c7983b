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
#include "shell/game_input.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint32_t {
    PHY_MAX_CARS = 19,
    PHY_NAME_SIZE = 32,
    PHY_DYN_WORDS = 230, // w0 .. w229
    PHY_WHEEL_WORDS = 42,
    PHY_WHEELS = 4,
    PHY_RESULT_WORDS = 3,
    CAR_SETUP_WORDS = 21,
    CAR_DATA_WORDS = 402,
    CAR_DATA_SIZE = CAR_DATA_WORDS * 4, // 1608 bytes in the file
    DRIVER_NAME_SIZE = 32,
    DRIVER_ENTRY_SIZE = 40,
    DRIVER_ID_NONE = 255,
};

enum : uint32_t {
    PHY_PLAYER_HUMAN = 0,
    PHY_PLAYER_COMPUTER = 1,
    PHY_PLAYER_NETWORK = 2,
};

// One 32-bit word of the dynamics block or a wheel record; each word has one
// type, named by its index below.
union PhyWord {
    uint32_t u;
    int32_t i;
    float f;
};

// Word indices of the dynamics block. Three words hold pointers in the
// record's design; on a 64-bit build those live in native fields of PHY_CAR
// (torqueTable, setupInUse, bodyTransform) and their words stay unused.
enum PhyDynWord : uint32_t {
    DYN_SPEED_KMH = 0,            // f32, |longitudinal speed| x 3.6
    DYN_ENGINE_RPM = 1,           // f32
    DYN_BOOST = 2,                // f32, 0.1 .. 100
    DYN_STEER_ANGLE_0 = 4,        // f32 rad, front wheel 0
    DYN_STEER_ANGLE_1 = 5,        // f32 rad, front wheel 1
    DYN_THROTTLE = 6,             // f32, 0..1
    DYN_BRAKE = 7,                // f32, 0..1
    DYN_GEAR = 10,                // u32, 0 reverse, 1..6 forward
    DYN_POWER_FACTOR = 11,        // f32
    DYN_TURBO_FACTOR = 12,        // f32, 0 = no turbo
    DYN_RATIO_REVERSE = 13,       // f32
    DYN_RATIO_GEAR1 = 14,         // f32, gears 1..6 at 14..19
    DYN_SUSPENSION_A = 21,        // f32 pairs A, B, C, D at 21..28
    DYN_BRAKE_TORQUE_0 = 29,      // f32, wheels 0..3 at 29..32
    DYN_DRIVE_TYPE = 33,          // u32, 0..2
    DYN_UPSHIFT_GEAR1 = 34,       // f32 km/h, gears 1..6 at 34..39
    DYN_FINAL_DRIVE = 41,         // f32, 5.0
    DYN_WHEEL_RADIUS = 42,        // f32 m
    DYN_WHEEL_SIZE_2 = 43,        // f32 m, the second wheel dimension
    DYN_WHEEL_CIRCUMFERENCE = 44, // f32 m
    DYN_AIR_KZY = 45,             // f32
    DYN_AIR_KZZ = 46,             // f32
    DYN_WEIGHT_SHARE = 47,        // f32
    DYN_MOUNT_HEIGHT = 48,        // f32 m, front mount y + 0.2
    DYN_CAR_WORD_301 = 49,        // f32
    DYN_CAR_WORD_302 = 50,        // f32
    DYN_CAR_RATIO_295 = 51,       // f32, word 295 / -word 296
    DYN_BOOST_TIME = 52,          // f32 s
    DYN_ENGINE_VALUE = 53,        // f32
    DYN_GEAR_COUNT = 54,          // u32
    DYN_MANUAL = 55,              // u32, 1 manual gearbox
    DYN_MANUAL_AT_INIT = 56,      // u32
    DYN_TYRE_TYPE = 57,           // u32, 0..2
    DYN_TORQUE_TABLE = 58,        // pointer: see PHY_CAR::torqueTable
    DYN_SETUP_IN_USE = 59,        // pointer: see PHY_CAR::setupInUse
    DYN_CONTROL_FLAGS = 60,       // u32
    DYN_SHIFT_STATE = 62,         // u32, 0 none, 1 up, 2 down
    DYN_SHIFT_TIMER = 68,         // f32 s
    DYN_THROTTLE_TIME = 69,       // f32 s
    DYN_DRIVE_TIMER = 70,         // f32 s
    DYN_SPIN_ANGLE_0 = 76,        // f32 rad, wheels 0..3 at 76..79
    DYN_SHOWN_STEER_0 = 80,       // f32 rad, 80 and 81
    DYN_CONTACT_STATE = 86,       // u32
    DYN_BODY_POINT_COUNT = 87,    // u32, 12
    DYN_MASS = 88,                // f32 kg
    DYN_INV_MASS = 89,            // f32 1/kg
    DYN_BOUND_RADIUS = 90,        // f32 m
    DYN_BODY_OBJECT_WORDS = 119,  // f32, 119..121
    DYN_INERTIA = 122,            // f32 kg m^2, 122..124
    DYN_INV_INERTIA = 125,        // f32, 125..127
    DYN_BODY_TRANSFORM = 153,     // pointer: see PHY_CAR::bodyTransform
    DYN_BODY_POINTS = 154,        // f32 m, 12 x (x, y, z) at 154..189
    DYN_EXTRA_POINTS = 190,       // f32, 10 x (x, y, z) at 190..219
    DYN_EXTRA_POINT_W = 220,      // f32, 10 words at 220..229
};

// Word indices of a wheel record. Wheels 0 and 1 are the front axle, 2 and 3
// the rear (wheel index >> 1 is the axle).
enum PhyWheelWord : uint32_t {
    WHEEL_SPIN = 0,         // f32 rad/s
    WHEEL_DRIVE_TORQUE = 1, // f32, this step
    WHEEL_BRAKE_TORQUE = 2, // f32, this step
    WHEEL_TYRE_VALUE = 5,   // f32
    WHEEL_MOUNT_X = 11,     // f32 m, 11..13
    WHEEL_MOUNT_Y = 12,
    WHEEL_MOUNT_Z = 13,
    WHEEL_OBJECT = 14, // u32 scene handle of the wheel
};

struct PHY_WHEEL {
    PhyWord w[PHY_WHEEL_WORDS];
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
    PHY_SOUND_IDLE = 0x08,
    PHY_SOUND_HANDBRAKE = 0x40,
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
    float frictionValue;
    uint32_t frictionMaterial; // also the material of a collision
    float contactPosition[3];  // world
    float collisionImpulse;
    uint32_t collisionType;  // 0, 1, 2
    float enginePosition[3]; // world
    float secondPosition[3]; // world, a second point of the body
    float bodyPosition[3];   // world, the body's scene object
    bool hasBody;
    uint32_t bodyContactMask; // one bit per body point touching an obstacle
    uint32_t soundEvent;      // bit 0 a backfire started, bit 1 the boom layer runs
    float remarkValueE;
    uint32_t remarkEnable;
    uint32_t soundAcknowledge; // bits 0 and 1 set by the sound layers each frame
};

struct PHY_CAR {
    uint32_t playerType; // PHY_PLAYER_*
    char name[PHY_NAME_SIZE];

    // Identity written by the race set-up.
    uint32_t carFlags;                 // bit 1: drive with the computer's assists
    uint32_t carModelId;               // index into the car data table
    uint32_t carModelWord;             // the word after the model id, 0
    uint32_t viewMode;                 // camera view of this car (6 for all but the human)
    uint32_t networkId;                // network players only
    uint32_t gridIndex;                // written when the race binds the focus car
    uint32_t result[PHY_RESULT_WORDS]; // race result words; the second is a time, 1/100 s

    uint16_t setupWord; // low half of the physics set-up's option word
    uint32_t tyre;      // 0, 1 or 2 (2 the rain tyre)
    uint32_t driverId;  // index into the driver table; DRIVER_ID_NONE when none
    void* loadedModel;  // entry of the loaded-car list holding this car's objects
    int32_t progressValue;

    uint32_t
        statusFlags; // bit 30: no low-speed torque bonus while racing, controls not applied, force feedback stopped
    float soundEngineRpm; // rpm, for the engine sound
    uint8_t faultFlags;   // bit 0: steering pull
    uint16_t gearboxFaults;
    float jumpCountdown;   // s
    float steeringPull[2]; // rad
    float engineDamage;    // 0..1
    uint32_t eventFlags;
    int32_t eventCode;
    float eventTimer; // s

    PhyWord dyn[PHY_DYN_WORDS];
    const int16_t* torqueTable; // w58
    PHY_CARSETUP* setupInUse;   // w59: the human's own set-up or the shared computer set-up
    void* bodyTransform;        // w153: transform of the body's scene object

    PHY_WHEEL wheel[PHY_WHEELS];
    const CarDataRecord* carData;
    float lineDistance; // m along the driving line
    PHY_CAR* racePrev;  // race-order list
    PHY_CAR* raceNext;
    const AI_PATH* line; // the driving line the car follows (main or pit line)
    PHY_DRIVER driver;   // the computer driver's state
    float engineHandicap;
    uint32_t carClass; // 0, 1, or 2 and above
    uint32_t classSubMode;
    uint32_t drivingMode; // 0 normal, 1..4 special modes of the computer drivers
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
};

// Table readers: a whole file image into a new memory-manager block (no
// owner). A size that is not a whole number of records is refused as
// corrupt. Null with count 0 for an empty image, or on failure (reported).
CarDataRecord* cardata_ReadTable(const void* data, size_t size, uint32_t* count);
DriverEntry* driver_ReadTable(const void* data, size_t size, uint32_t* count);
// The file images, for tests and the sample-data builder.
std::vector<uint8_t> cardata_WriteTable(const CarDataRecord* records, uint32_t count);
std::vector<uint8_t> driver_WriteTable(const DriverEntry* entries, uint32_t count);
