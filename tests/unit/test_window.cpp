// The pixel window without a display: how queued numbers become window
// coordinates and colours, the canvas and key queue of the window layer,
// and the built-ins while no window is open (pixels queued whole and in
// order, dropped by an update, no key waiting, missing arguments refused).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "builtins/builtins.h"
#include "value/error.h"
#include "value/value.h"
#include "window/canvas.h"
#include "window/key_queue.h"
#include "window/pending_pixels.h"

namespace {

using drav::window::Canvas;
using drav::window::Color;
using drav::window::KeyQueue;
using drav::window::QueuedPixel;

// Compares all four components, alpha included. The checks see only true or false, so those that
// need the actual colour print it themselves.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST(WindowPixels, CoordinatesKeepTheirLow32Bits) {
    struct Case {
        int64_t in;
        int32_t out;
    };
    // Only the low 32 bits survive and are read as signed: 2^31 becomes -2^31, 2^32 + 7 becomes 7
    // and -2^32 - 3 becomes -3. The smallest value is written as -2147483647 - 1 because
    // 2147483648 does not fit an int before the minus sign is applied.
    const Case cases[] = {
        {0, 0},
        {-1, -1},
        {2147483647, 2147483647},
        {2147483648LL, -2147483647 - 1},
        {(int64_t{1} << 32) + 7, 7},
        {-(int64_t{1} << 32) - 3, -3},
    };
    for (const Case& c : cases) EXPECT_EQ(drav::window::low32(c.in), c.out) << c.in;
}

TEST(WindowPixels, ColourComponentsKeepTheirLow8BitsAndAreOpaque) {
    struct Case {
        int64_t r, g, b;
        Color out;
    };
    // Values wrap and are not clamped: 300 is 256 + 44 and gives 44, -1 gives 255, and -129 is
    // -256 + 127 and gives 127. Alpha is not queued at all and comes out as 255.
    const Case cases[] = {
        {300, -1, 0, {44, 255, 0, 255}},
        {256, 255, -256, {0, 255, 0, 255}},
        {(int64_t{1} << 40) + 12, -129, 128, {12, 127, 128, 255}},
    };
    for (const Case& c : cases) {
        Color got = drav::window::pixel_colour(QueuedPixel{0, 0, c.r, c.g, c.b});
        EXPECT_TRUE(same(got, c.out)) << c.r << " " << c.g << " " << c.b << " -> " << int(got.r)
                                      << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
    }
}

TEST(WindowCanvas, IgnoresPixelsOutsideAndKeepsTheRest) {
    const Color background{0, 0, 0, 255};
    const Color white{255, 255, 255, 255};
    Canvas canvas;
    canvas.reset(4, 3, background);
    // For a canvas 4 wide and 3 high the valid range is x 0 to 3 and y 0 to 2. The points lie just
    // past each edge, past a corner, and at the smallest 32-bit integer, which a queued coordinate
    // can become.
    const int outside[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {-2147483647 - 1, 1}};
    for (const auto& p : outside) canvas.set(p[0], p[1], white);
    // All 12 pixels are checked, because a bad index may land on another row instead of failing:
    // (4, 0) would be the same place as (0, 1).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_TRUE(same(canvas.at(x, y), background)) << x << "," << y;

    canvas.set(3, 2, Color{1, 2, 3, 255});
    canvas.set(0, 0, white);
    EXPECT_TRUE(same(canvas.at(3, 2), Color{1, 2, 3, 255}));
    EXPECT_TRUE(same(canvas.at(0, 0), white));
    // Row-major from the top, four bytes a pixel: (3, 2) is the last one.
    EXPECT_EQ(canvas.data()[(2 * 4 + 3) * 4], 1);
}

// 0 is the answer for an empty queue. Pushing between two pops checks that a later key still waits
// behind the earlier ones.
TEST(WindowKeys, FirstInFirstOutThenZero) {
    KeyQueue keys;
    EXPECT_EQ(keys.pop(), 0);
    keys.push(65);
    keys.push(256);
    EXPECT_EQ(keys.pop(), 65);
    keys.push(263);
    EXPECT_EQ(keys.pop(), 256);
    EXPECT_EQ(keys.pop(), 263);
    EXPECT_EQ(keys.pop(), 0);
}

TEST(WindowKeys, PressesBeyondTheCapacityAreDropped) {
    KeyQueue keys;
    const int total = static_cast<int>(KeyQueue::kCapacity) + 10;
    // Numbering starts at 1, since a pushed 0 could not be told from an empty queue. The ten
    // presses too many are the newest, so the keys that come out are 1 up to the capacity.
    for (int i = 1; i <= total; ++i) keys.push(i);
    for (int i = 1; i <= static_cast<int>(KeyQueue::kCapacity); ++i) EXPECT_EQ(keys.pop(), i);
    EXPECT_EQ(keys.pop(), 0);
}

// The built-ins, called as the interpreter calls them, with no window open.
class WindowBuiltins : public ::testing::Test {
protected:
    // The queue is shared by the whole process, so it is emptied before each test and again
    // afterwards, to keep pixels from leaking into another one.
    void SetUp() override { drav::window::pending_pixels().clear(); }
    void TearDown() override { drav::window::pending_pixels().clear(); }

    // Binds the values as arg0, arg1 and so on in the order given, which is how the built-ins find
    // them. Passing fewer values leaves the last names unbound.
    static drav::Scope args(std::initializer_list<drav::Value> values) {
        drav::Scope scope;
        int i = 0;
        for (const drav::Value& v : values) {
            scope.bind("arg" + std::to_string(i++), drav::make_value(v));
        }
        return scope;
    }
};

TEST_F(WindowBuiltins, SetPixelQueuesWholeNumbersInOrder) {
    using drav::Value;
    drav::Scope first = args({Value::integer(1), Value::integer(2), Value::integer(300),
                              Value::integer(-1), Value::integer(0)});
    // 2^33 has no bits in its low 32, so finding it unchanged in the queue shows that narrowing
    // happens later, not when the pixel is queued. The string "7" is converted on the way in.
    drav::Scope second = args({Value::integer(int64_t{1} << 33), Value::string("7"),
                               Value::integer(4), Value::integer(5), Value::integer(6)});
    Value result;
    drav::builtin_setpixel(result, first);
    EXPECT_EQ(result.type, drav::Type::Unspecified);
    drav::builtin_setpixel(result, second);

    const auto& queue = drav::window::pending_pixels();
    // Must stop the test on failure, as the lines below index both entries.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].x, 1);
    EXPECT_EQ(queue[0].y, 2);
    EXPECT_EQ(queue[0].red, 300);
    EXPECT_EQ(queue[0].green, -1);
    EXPECT_EQ(queue[0].blue, 0);
    EXPECT_EQ(queue[1].x, int64_t{1} << 33);
    EXPECT_EQ(queue[1].y, 7);
    EXPECT_EQ(queue[1].blue, 6);
}

TEST_F(WindowBuiltins, UpdateWithoutWindowEmptiesTheQueue) {
    using drav::Value;
    drav::Scope pixel = args({Value::integer(1), Value::integer(1), Value::integer(1),
                              Value::integer(1), Value::integer(1)});
    drav::Scope none;
    Value result;
    drav::builtin_setpixel(result, pixel);
    drav::builtin_setpixel(result, pixel);
    // With no window the pixels are dropped, not saved for one that may open later.
    drav::builtin_winupdate(result, none);
    EXPECT_TRUE(drav::window::pending_pixels().empty());
    EXPECT_EQ(result.type, drav::Type::Unspecified);
    // Closing when nothing is open is allowed and has no result.
    drav::builtin_closewin(result, none);
    EXPECT_EQ(result.type, drav::Type::Unspecified);
}

TEST_F(WindowBuiltins, GetKeyWithoutWindowIsTheInteger0) {
    drav::Scope none;
    drav::Value result;
    drav::builtin_getkey(result, none);
    // The result starts as Unspecified, so this type shows that the call wrote a real 0.
    EXPECT_EQ(result.type, drav::Type::Integer);
    EXPECT_EQ(result.int_value(), 0);
}

TEST_F(WindowBuiltins, MissingArgumentsAreScriptErrors) {
    using drav::Value;
    // One short of the five that a pixel needs: arg4, the blue component, is missing.
    drav::Scope four = args({Value::integer(1), Value::integer(2), Value::integer(3),
                             Value::integer(4)});
    drav::Scope two = args({Value::integer(64), Value::integer(48)});
    Value result;
    try {
        drav::builtin_setpixel(result, four);
        FAIL() << "no error for a missing blue";
    } catch (const drav::DravError& e) {
        EXPECT_EQ(e.kind(), drav::kScriptError);
        EXPECT_NE(std::string(e.what()).find("__setpixel"), std::string::npos) << e.what();
    }
    // The refused call must not leave a half-filled pixel behind.
    EXPECT_TRUE(drav::window::pending_pixels().empty());
    // The title is read first, so a window is never tried without one.
    EXPECT_THROW(drav::builtin_initwin(result, two), drav::DravError);
}

}  // namespace
