#pragma once

// The ten settings of one block, read once from the parameters by the processor and handed
// by value to the engine and the analysis. Plain data: copy it, never share it.
struct Reglages
{
    float reduction   = 12.0f;  // dB of noise reduction, a multiple of 0.1
    float sensibilite = 5.0f;   // detection sensitivity 0..10, a multiple of 0.1
    float lissage     = 50.0f;  // smoothing in percent, whole number
    int ronflement    = 0;      // hum filter: 0 off, 1 = 50 Hz, 2 = 60 Hz
    int harmoniques   = 6;      // number of hum harmonics, 1..12
    bool adaptatif    = true;   // adaptive noise tracking
    bool apprendre    = false;  // learning a noise print
    bool ecoute       = false;  // listen to what is removed
    float mix         = 100.0f; // dry/wet in percent, whole number
    float sortie      = 0.0f;   // output gain in dB, a multiple of 0.1

    bool operator== (const Reglages& o) const noexcept
    {
        return reduction == o.reduction && sensibilite == o.sensibilite && lissage == o.lissage
            && ronflement == o.ronflement && harmoniques == o.harmoniques && adaptatif == o.adaptatif
            && apprendre == o.apprendre && ecoute == o.ecoute && mix == o.mix && sortie == o.sortie;
    }
    bool operator!= (const Reglages& o) const noexcept { return ! (*this == o); }
};
