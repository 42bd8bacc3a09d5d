#include "Ecran.h"

DebruiteurEditor::Ecran::Ecran (DebruiteurProcessor& p)
    : processeur (&p), fft (ordreFft)
{
}

DebruiteurEditor::Ecran::~Ecran() = default;

void DebruiteurEditor::Ecran::paint (juce::Graphics&) {}

void DebruiteurEditor::Ecran::resized() {}

bool DebruiteurEditor::Ecran::mettreAJourSpectres()
{
    return false;
}

bool DebruiteurEditor::Ecran::mettreAJourBruit()
{
    return false;
}
