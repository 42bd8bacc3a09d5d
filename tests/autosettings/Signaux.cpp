/*
 * Builds the seeded test signals by adding them into a JUCE buffer: a harmonic voice cut into
 * syllables, white, stepped and pink noise, hum sines, and zeroing of the syllable gaps. Every
 * adder sums into what the buffer already holds, so a recording is made by clearing a buffer and
 * calling several of them; only silencerPauses overwrites samples. The voice, the stepped noise
 * and silencerPauses all use periodeSyllabe and dureeSyllabe, so at the same fs their syllable
 * grids line up sample for sample. Each random generator is a fresh std::mt19937 on the caller's
 * seed, so the same seed gives the same samples.
 */
#include "Signaux.h"

#include <cmath>
#include <random>

namespace signaux
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Turns a dBFS level into a linear RMS amplitude: -20 dB gives 0.1, -60 dB gives 0.001.
double amplitudeRms (double niveauDb) { return std::pow (10.0, niveauDb / 20.0); }
}

void ajouterVoix (juce::AudioBuffer<float>& b, double fs, double niveauDb, bool pauses, std::uint32_t graine)
{
    std::mt19937 alea (graine);
    std::uniform_real_distribution<double> depart (365.0, 375.0);
    const int harmoniques = 10;
    // Harmonic h at amplitude 1/h has mean square 0.5/h²; the ten terms sum to about 0.775, so at
    // -20 dB the gain is 0.1 / 0.880 ≈ 0.114 and the full complex sounds at niveauDb.
    double sommeCarres = 0.0;
    for (int h = 1; h <= harmoniques; ++h)
        sommeCarres += 0.5 / (h * h);
    const double gain = amplitudeRms (niveauDb) / std::sqrt (sommeCarres);

    // With pauses the grid repeats every 0.4 s and leaves 0.15 s empty after each 0.25 s syllable;
    // without, the period equals the syllable and syllables abut.
    const double periode = pauses ? periodeSyllabe : dureeSyllabe;
    const int n = b.getNumSamples();
    const int fondu = static_cast<int> (0.03 * fs);
    std::vector<float> voix (static_cast<size_t> (n), 0.0f);
    double phase = 0.0;
    int syllabe = -1;
    double f0Depart = 0.0, sens = 1.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        const int k = static_cast<int> (std::floor (t / periode));
        const double dansSyllabe = t - k * periode;
        // On entering a new syllable, draw its start frequency. Odd syllables glide down, so they
        // start 10 Hz higher: a 0.25 s glide at 40 Hz/s moves 10 Hz, keeping both directions
        // within 365 .. 385 Hz.
        if (k != syllabe)
        {
            syllabe = k;
            f0Depart = depart (alea);
            sens = (k % 2 == 0) ? 1.0 : -1.0;
            if (sens < 0.0)
                f0Depart += 10.0;
        }
        // Gap samples stay at zero and the phase is not advanced, so the next syllable picks up
        // the phase where the last one stopped.
        if (dansSyllabe >= dureeSyllabe)
            continue;
        const double f0 = f0Depart + sens * 40.0 * dansSyllabe;
        // The phase accumulates sample by sample, so the gliding fundamental has no phase jumps.
        phase += 2.0 * pi * f0 / fs;
        // j counts samples since the syllable began and reste samples left before it ends; the
        // raised-cosine ramps cover the first and last fondu samples (1440 at 48 kHz).
        const int j = static_cast<int> (dansSyllabe * fs);
        const int reste = static_cast<int> (dureeSyllabe * fs) - j;
        double env = 1.0;
        if (j < fondu)
            env = 0.5 - 0.5 * std::cos (pi * j / fondu);
        else if (reste < fondu)
            env = 0.5 - 0.5 * std::cos (pi * reste / fondu);
        double s = 0.0;
        // Harmonics at or above 0.45 fs are skipped. At 4 kHz only four harmonics of a 365 .. 385
        // Hz voice remain, so the level falls below niveauDb there.
        for (int h = 1; h <= harmoniques && h * f0 < 0.45 * fs; ++h)
            s += std::sin (h * phase) / h;
        voix[static_cast<size_t> (i)] = static_cast<float> (gain * env * s);
    }
    for (int c = 0; c < b.getNumChannels(); ++c)
        b.addFrom (c, 0, voix.data(), n);
}

void ajouterBruitBlanc (juce::AudioBuffer<float>& b, double niveauDb, std::uint32_t graine)
{
    std::mt19937 alea (graine);
    // With zero mean, the standard deviation is the RMS amplitude. One generator runs through the
    // channels in turn, so each channel gets different samples.
    std::normal_distribution<double> gauss (0.0, amplitudeRms (niveauDb));
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        float* x = b.getWritePointer (c);
        for (int i = 0; i < b.getNumSamples(); ++i)
            x[i] += static_cast<float> (gauss (alea));
    }
}

void ajouterBruitAlterne (juce::AudioBuffer<float>& b, double fs, double niveauDb, double ecartDb,
                          std::uint32_t graine)
{
    std::mt19937 alea (graine);
    std::normal_distribution<double> gauss (0.0, 1.0);
    const double bas = amplitudeRms (niveauDb), haut = amplitudeRms (niveauDb + ecartDb);
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        float* x = b.getWritePointer (c);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // Index of the 0.4 s period: even periods get the base level and odd ones the level
            // raised by ecartDb.
            const int k = static_cast<int> (std::floor (i / fs / periodeSyllabe));
            x[i] += static_cast<float> ((k % 2 == 0 ? bas : haut) * gauss (alea));
        }
    }
}

void ajouterBruitRose (juce::AudioBuffer<float>& b, double niveauDb, std::uint32_t graine)
{
    std::mt19937 alea (graine);
    std::normal_distribution<double> gauss (0.0, 1.0);
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        // Paul Kellet's filter: pink within 0.05 dB above 9 Hz at 44.1 kHz.
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        std::vector<double> rose (static_cast<size_t> (b.getNumSamples()));
        double carres = 0.0;
        for (auto& y : rose)
        {
            const double w = gauss (alea);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            // b6 is added before it is updated, so it carries the previous sample's input.
            y = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            b6 = w * 0.115926;
            carres += y * y;
        }
        // Each channel is scaled by its own measured RMS, so it reaches niveauDb exactly whatever
        // the filter's gain.
        const double gain = amplitudeRms (niveauDb) / std::sqrt (carres / static_cast<double> (rose.size()));
        float* x = b.getWritePointer (c);
        for (size_t i = 0; i < rose.size(); ++i)
            x[i] += static_cast<float> (gain * rose[i]);
    }
}

void ajouterRonflement (juce::AudioBuffer<float>& b, double fs, double f0, const std::vector<int>& rangs,
                        double niveauDb)
{
    // A sine's peak is √2 times its RMS, so each line has an RMS of niveauDb. Rank r starts at
    // phase 0.3·r radians.
    const double a = amplitudeRms (niveauDb) * std::sqrt (2.0);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        double s = 0.0;
        for (const int r : rangs)
            s += a * std::sin (2.0 * pi * r * f0 * i / fs + 0.3 * r);
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.getWritePointer (c)[i] += static_cast<float> (s);
    }
}

void silencerPauses (juce::AudioBuffer<float>& b, double fs)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / fs;
        // Same gap test as the voice: a sample 0.25 s or more into its 0.4 s period is zeroed in
        // every channel.
        if (t - std::floor (t / periodeSyllabe) * periodeSyllabe >= dureeSyllabe)
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.getWritePointer (c)[i] = 0.0f;
    }
}

double niveauBandeBruitBlanc (double niveauDb, double fs, int n)
{
    // The bins of an n-point frame that cover 20 Hz .. 20 kHz, kept from bin 1 to Nyquist. At 48
    // kHz with n = 2048 that is bins 1..853, a share of 2·853/2048 ≈ 0.833, so -60 dB gives about
    // -60.79.
    const int lo = std::max (1, static_cast<int> (std::ceil (n * 20.0 / fs)));
    const int hi = std::min (static_cast<int> (std::floor (n * 20000.0 / fs)), n / 2);
    return niveauDb + 10.0 * std::log10 (2.0 * (hi - lo + 1) / n);
}
} // namespace signaux
