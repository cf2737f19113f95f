// Radix-2 complex transform, power/phase conversion and analysis windows.
// All spectra of the program rest on these kernels; they hold no state and
// may run on several threads at once on different arrays.
#pragma once

#include <memory>

inline constexpr int kWindowHamming = 1;
inline constexpr int kWindowHann = 2;
inline constexpr int kWindowBlackman = 3;

// Power threshold at or below which a bin gets phase 0.
inline constexpr double kPhasePowerFloor = 1e-16;

// True for a power of two of at least 4 (the sizes the transform accepts).
bool IsFftSize(int n);

// table[i] = sin(2*pi*i/n) for 0 <= i < n + n/4, by the rotation recurrence;
// cos(2*pi*h/n) is table[h + n/4].
void MakeSinTable(double* table, int n);
// table[i] = i with its log2(n) low bits reversed.
void MakeBitReverseTable(int* table, int n);

// In-place transform of (re, im).  inverse == 0: forward, divided by n;
// otherwise inverse without a factor.  Returns 0, or 1 when the tables
// cannot be had (allocation failure, n not a power of two >= 4, null array);
// the arrays are then untouched.
int ComplexFft(double* re, double* im, int n, int inverse);

// power[i] = re^2 + im^2; phase[i] in (-pi, pi], 0 where power <= 1e-16.
// half receives n/2, the number of bins callers keep.
void PowerAndPhase(const double* re, const double* im, double* power, double* phase, int n,
                   int& half);

// Phase of one bin by the rules of PowerAndPhase (power = re^2 + im^2).
double BinPhase(double re, double im, double power);

// Phases of count bins by the rules of PowerAndPhase, with an arctangent of
// a few units in the last place written so that the compiler can vectorise
// the loop (std::atan is not).  Used where thousands of phases are needed.
void PhasesOfBins(const double* re, const double* im, double* phase, int count);

// Weight i of the symmetric window of length n (n >= 2); 1 for unknown types.
double WindowWeight(int i, int n, int windowType);
// values[i] *= w(i); types 1 Hamming, 2 Hann, 3 Blackman, others no-op.
void ApplyWindow(double* values, int n, int windowType);

// Tables of one transform size, built once and afterwards only read, so one
// object can serve any number of threads.  Transform() performs exactly the
// arithmetic of ComplexFft.
class CFftTables {
public:
    // 0 done; 1 allocation failed or n not a power of two >= 4.
    int Build(int n);
    int Size() const { return m_size; }
    void Transform(double* re, double* im, int inverse) const;

private:
    int m_size = 0;
    std::unique_ptr<double[]> m_sin;
    std::unique_ptr<int[]> m_bitReverse;
};
