// One picture panel of the main window.  Every canvas keeps an off-screen
// picture of its client size; data setters draw into it and the paint handler
// copies it to the screen with the memo shapes on top.  Data arrays are not
// owned: they belong to the wave data or the work memory.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include "canvas/gui/DragShape.h"
#include "canvas/gui/IProcMemoListener.h"

class MyDragImage;

class myCanvasPanel : public wxPanel {
public:
    myCanvasPanel(wxWindow* parent, IProcMemoListener* listener, wxWindowID id = wxID_ANY,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~myCanvasPanel() override;

    // --- setting data (each fits the picture to the window and draws) ---
    void SetWaveform(const double* samples, int count, double max, double min);
    void SetOverviewWaveform(const int16_t* samples, int count, int16_t max, int16_t min);
    void SetSingleSpectrum(const double* dB, int binCount, int lowBin, int highBin,
                           double dBLow, double dBHigh);
    void SetAxes(int sampleRate, int lowHz, int highHz);
    void SetSpectrogram(const double* matrix, int columns, int rows, int sampleRate, int hop,
                        int lowHz, int highHz, double dBLow, double dBHigh);
    void SetPitchCurves(const double* pitchHz, int count, double topHz, double bottomHz,
                        const double* level, const double* power, const double* harmonic);
    void SetRanges(int lowHz, int highHz, double dBLow, double dBHigh, int sampleRate);

    // --- re-rendering after a resize (no-ops while the picture fits) ---
    void RerenderWaveform();
    void RerenderMain();
    void RerenderOverview();

    // --- bands and marks ---
    void ShowBand(int firstSample, int endSample);
    void ShowOverviewBand(int firstSample, int endSample);
    void DrawBand(int x, int width);
    void ClearBand();
    void ForgetBand();
    void ShowMark(int sample);
    void DrawMark(int x);
    void RemoveMark();

    // --- picture management ---
    void CreatePicture();
    bool FitPictureToWindow();
    bool PictureSizeDiffers() const;
    void TakeSnapshot();
    void ClearShapes();
    // Drop every data pointer (the owner is about to free the arrays); the
    // picture stays as it is and re-rendering draws no content until new
    // data are given.
    void ForgetData();

    // --- shapes (memo store adds them; the canvas owns them) ---
    void AddShape(std::unique_ptr<DragShape> shape);
    DragShape* FindShape(const wxPoint& pt);
    void DrawShapes(wxDC& dc);
    const std::list<std::unique_ptr<DragShape>>& GetShapes() const { return m_shapes; }

    // The picture as an image, for tests and screenshots.
    wxImage GetPictureImage() const;

    // What lies under client point pt of the picture, as the status bar shows
    // it: time, frequency and level on the time-frequency picture, time and
    // sample value on a waveform, frequency and level on the single
    // spectrum.  Empty where the point shows no data.
    wxString ReadoutAt(const wxPoint& pt) const;

    // --- popup menus ---
    // The popup a right click at pt opens in the canvas's present state
    // (null when the click opens none).  Builds the menu only: the right-click
    // handler stores the click position and shows the menu.
    std::unique_ptr<wxMenu> BuildPopupMenu(const wxPoint& pt);
    // Carries out popup command id (0..27); other ids are ignored.
    void RunPopupCommand(int id);

    // --- drawing members ---
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    std::unique_ptr<wxBitmap> m_camvasBitmap;
    const double* m_harmonicCurve = nullptr;
    const double* m_powerCurve = nullptr;
    const double* m_levelCurve = nullptr;
    const double* m_pitchCurve = nullptr;
    int m_curveCount = 0;
    double m_pitchTop = 0.0;
    double m_pitchBottom = 0.0;
    const double* m_samples = nullptr;
    int m_sampleCount = 0;
    double m_sampleMax = 0.0;
    double m_sampleMin = 0.0;
    const double* m_spectrum = nullptr;
    int m_binCount = 0;
    int m_rangeHigh = 0;
    int m_rangeLow = 0;
    double m_levelHigh = 0.0;
    double m_levelLow = 0.0;
    const double* m_matrix = nullptr;
    int m_matrixColumns = 0;
    int m_matrixRows = 0;
    int m_rate = 0;
    int m_matrixHop = 0;
    const int16_t* m_overviewSamples = nullptr;
    int m_overviewCount = 0;
    int16_t m_overviewMax = 0;
    int16_t m_overviewMin = 0;
    int m_displayMode = 0;
    int m_noWaveform = 1;
    int m_resultKind = 2;
    int m_bandCanvasWidth = 0;
    int m_bandStart = 0;
    int m_bandWidth = 0;
    std::unique_ptr<wxImage> m_archImage;
    int m_markCanvasWidth = 0;
    int m_markX = 0;
    int m_markWidth = 0;
    std::unique_ptr<wxImage> m_lineArchImage;

    // --- interaction members ---
    IProcMemoListener* m_memoListener = nullptr;  // the main window; not owned
    std::unique_ptr<wxBitmap> m_archbitmap;
    std::list<std::unique_ptr<DragShape>> m_shapes;
    DragShape* m_draggedShape = nullptr;
    DragShape* m_highlightedShape = nullptr;
    std::unique_ptr<MyDragImage> m_dragImage;
    int m_dragState = 0;
    wxPoint m_dragStart{0, 0};
    wxPoint m_dragEnd{0, 0};
    wxPoint m_popupPos{-1, -1};
    int m_playStart = 0;
    int m_playLength = 0;
    int m_memoRole = 0;
    bool m_mouseEnabled = false;

protected:
    // Shows the popup at pt and returns the chosen command id, or wxID_NONE
    // when the menu was dismissed.
    virtual int ChoosePopupCommand(wxMenu& menu, const wxPoint& pt);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnPopupCommand(wxCommandEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    // rendering into the picture (x0 = y0 = 2, plot area W - 4 by H - 4)
    void DrawWaveformPicture();
    void DrawOverviewPicture();
    void DrawSingleSpectrumPicture();
    void DrawAxesPicture();
    void DrawSpectrogramPicture();
    void DrawPitchOverlay();
    // Drops the saved pixels of band and mark without writing them back: the
    // picture they were taken from has been replaced.
    void DropSavedPixels();
    // Re-draws the band saved before a re-render, scaled to the new width.
    void RestoreBandAfterResize(int start, int width, int canvasWidth, bool existed);
    // Writes the saved band columns back into img (grey from the red value).
    void RestoreBandPixels(wxImage& img) const;
    void RestoreMarkPixels(wxImage& img) const;

    // pointer readout in the status bar of the window: shown while the
    // pointer is over data, the status text before it restored otherwise
    void UpdateReadout(const wxMouseEvent& event);
    void ShowReadout(const wxString& text);
    void HideReadout();
    bool m_readoutShown = false;

    // mouse
    bool RefuseChangedSize();
    void HandlePlayRangeMouse(wxMouseEvent& event);
    void HandleShapeDragMouse(wxMouseEvent& event);
    void BeginShapeDrag(const wxPoint& pt);
    void TrackShapeDrag(const wxPoint& pt);
    void EndShapeDrag(const wxPoint& pt);
    void CancelShapeDrag();
    void OpenPopup(const wxPoint& pt);
    bool OwnsShape(const DragShape* shape) const;
    void ForgetDrag();
};
