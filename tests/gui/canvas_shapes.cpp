// Memo shapes: the label picture, hit testing, and how a canvas finds and
// draws its shapes.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "canvas/gui/DragShape.h"
#include "canvas/gui/myCanvasPanel.h"

namespace {

// Checks the picture a DragShape makes from its label, the rectangle that counts as a hit, and how
// a canvas searches, draws and clears the shapes given to it. The first tests build shapes on
// their own and read their members directly; the later ones share a fixture that puts a canvas in
// a frame and hands shapes over to it. Drawing is judged by counting red pixels, so the drawing
// test uses priority 0, whose text is pure red.
TEST(DragShapeLabel, keepsAtMostItsFirst100Characters)
{
    wxString longLabel;
    // Alternates one-byte and three-byte UTF-8 characters, so the limit must count characters: the
    // first 100 take 50 + 150 = 200 bytes, and a cut at 100 bytes would fail.
    for (int i = 0; i < 150; ++i)
        longLabel += wxUniChar(i % 2 ? L'あ' : L'a');
    const DragShape cut(longLabel, 0);
    EXPECT_EQ(cut.m_label, longLabel.Left(100));
    EXPECT_EQ(cut.m_label.length(), 100u);

    const DragShape shortOne("title", 1);
    EXPECT_EQ(shortOne.m_label, "title");
    EXPECT_EQ(shortOne.m_memoId, 0);
    EXPECT_EQ(shortOne.m_memoIndex, 0);
    EXPECT_EQ(shortOne.m_dragKind, 1);
    EXPECT_TRUE(shortOne.m_visible);
}

// A priority and the text colour expected for it.
struct PriorityCase {
    int priority;
    unsigned char r, g, b;
};

class DragShapePicture : public ::testing::TestWithParam<PriorityCase> {};

// The black ground keeps its colour at alpha 10; every text pixel takes the
// priority's colour, opaque.
TEST_P(DragShapePicture, groundIsFaintAndTextTakesThePriorityColour)
{
    const PriorityCase& c = GetParam();
    const DragShape shape("Memo 42", c.priority);
    ASSERT_TRUE(shape.m_image.IsOk());
    const wxImage image = shape.m_image.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    int text = 0, ground = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            // Alpha alone sorts the pixels, so a smoothed text edge with an alpha between 10 and
            // 255 would fail as ground.
            if (image.GetAlpha(x, y) == 255) {
                ++text;
                EXPECT_TRUE(r == c.r && g == c.g && b == c.b) << x << "," << y;
            } else {
                ++ground;
                EXPECT_EQ(image.GetAlpha(x, y), 10);
                // Equal channels are enough: a grey passes, a tint of the priority's colour does
                // not.
                EXPECT_TRUE(r == g && g == b) << x << "," << y;
            }
        }
    // Without these counts a picture lacking text or ground would pass the pixel checks.
    EXPECT_GT(text, 10);
    EXPECT_GT(ground, text);
}

// Priority 7 expects the same colour as 2.
INSTANTIATE_TEST_SUITE_P(Priorities, DragShapePicture,
                         ::testing::Values(PriorityCase{0, 255, 0, 0}, PriorityCase{1, 0, 255, 0},
                                           PriorityCase{2, 0, 127, 255}, PriorityCase{7, 0, 127, 255}));

// The label is drawn in a 10-point font: the picture has exactly the size
// the label takes in it (which differs from its size in 9 or 11 points).
TEST(DragShapeLabel, takesTheSizeOfItsTextInTenPoints)
{
    const wxString label = "Memo 42: the vowel is longer here";
    auto extent = [&label](int points) {
        wxBitmap work(800, 30, 32);
        wxMemoryDC dc(work);
        dc.SetFont(wxFont(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false));
        return dc.GetTextExtent(label);
    };
    const DragShape shape(label, 0);
    EXPECT_EQ(shape.m_image.GetSize(), extent(10));
    // If neighbouring font sizes gave the same extent, the check above could not tell them apart.
    ASSERT_NE(extent(9), extent(10));
    ASSERT_NE(extent(11), extent(10));
}

TEST(DragShapeHitTest, includesLeftAndTopEdgesButNotRightAndBottom)
{
    // At (10, 20) a 30 by 12 picture covers x 10 to 39 and y 20 to 31, so x = 40 and y = 32 are
    // the first misses.
    DragShape shape(wxBitmap(30, 12), 0);
    shape.m_position = wxPoint(10, 20);
    const struct {
        wxPoint pt;
        bool hit;
    } cases[] = {
        {{10, 20}, true},  {{39, 31}, true},  {{25, 25}, true},  {{40, 20}, false},
        {{10, 32}, false}, {{9, 20}, false},  {{10, 19}, false}, {{40, 32}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape.HitTest(c.pt), c.hit) << c.pt.x << "," << c.pt.y;
}

TEST(DragShapeHitTest, emptyLabelStillHasAnAreaToHit)
{
    DragShape shape("", 0);
    shape.m_position = wxPoint(5, 5);
    ASSERT_TRUE(shape.m_image.IsOk());
    EXPECT_GT(shape.m_image.GetWidth(), 0);
    EXPECT_GT(shape.m_image.GetHeight(), 0);
    EXPECT_TRUE(shape.HitTest(wxPoint(5, 5)));
}

// --- shapes on a canvas ---

class CanvasShapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "canvas");
        canvas = new myCanvasPanel(new wxPanel(m_frame), nullptr, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
        canvas->CreatePicture();
    }
    // The frame takes its child panel and the canvas with it, so neither is deleted here.
    void TearDown() override { m_frame->Destroy(); }

    DragShape* Add(const wxString& label, int priority, wxPoint pos, int id, int index)
    {
        auto shape = std::make_unique<DragShape>(label, priority);
        shape->m_position = pos;
        shape->m_memoId = id;
        shape->m_memoIndex = index;
        // Taken before the move, which leaves the unique_ptr empty. The canvas owns the shape from
        // then on.
        DragShape* raw = shape.get();
        canvas->AddShape(std::move(shape));
        return raw;
    }

    // Opaque red pixels that DrawShapes leaves on a black bitmap.
    int RedPixelsDrawn()
    {
        wxBitmap bitmap(300, 200, 24);
        {
            // The inner block ends the DC, which releases the bitmap before it is converted.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            canvas->DrawShapes(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                n += image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0 ? 1 : 0;
        return n;
    }

    myCanvasPanel* canvas = nullptr;

private:
    wxFrame* m_frame = nullptr;
};

TEST_F(CanvasShapes, findShapeTakesTheFirstInListOrder)
{
    DragShape* title = Add("title", 0, {10, 10}, 3, 0);
    DragShape* item = Add("item", 0, {12, 12}, 3, 1);
    // This point lies in both pictures; the shape added first wins.
    EXPECT_EQ(canvas->FindShape(wxPoint(13, 13)), title);
    // The item's bottom right pixel. Both labels are one line high and the title starts two pixels
    // higher, so only the item reaches it.
    EXPECT_EQ(canvas->FindShape(item->m_position + item->m_image.GetSize() - wxSize(1, 1)), item);
    EXPECT_EQ(canvas->FindShape(wxPoint(250, 150)), nullptr);
}

TEST_F(CanvasShapes, drawShapesSkipsHiddenAndDraggedShapes)
{
    DragShape* shape = Add("Memo", 0, {20, 20}, 1, 0);
    const int drawn = RedPixelsDrawn();
    EXPECT_GT(drawn, 10);
    shape->m_visible = false;
    EXPECT_EQ(RedPixelsDrawn(), 0);
    shape->m_visible = true;
    canvas->m_draggedShape = shape;
    EXPECT_EQ(RedPixelsDrawn(), 0);
    canvas->m_draggedShape = nullptr;
    // The same count as at first shows that skipping left the shape unchanged.
    EXPECT_EQ(RedPixelsDrawn(), drawn);
}

TEST_F(CanvasShapes, clearShapesForgetsTheDraggedAndHighlightedShape)
{
    DragShape* shape = Add("Memo", 0, {20, 20}, 1, 0);
    canvas->m_draggedShape = shape;
    canvas->m_highlightedShape = shape;
    // From here on the local pointer must not be dereferenced.
    canvas->ClearShapes();
    EXPECT_TRUE(canvas->m_shapes.empty());
    EXPECT_EQ(canvas->m_draggedShape, nullptr);
    EXPECT_EQ(canvas->m_highlightedShape, nullptr);
}

}  // namespace
