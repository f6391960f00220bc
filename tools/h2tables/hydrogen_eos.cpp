#include "h2tables/hydrogen_eos.h"

#include <array>
#include <cmath>

namespace h2tables {
namespace {

// Ideal part: α⁰ = ln δ + 1.5 ln τ + a1 + a2 τ + Σ a_k ln(1 − exp(b_k τ)). a1 and a2 fix the reference
// state of internal energy and enthalpy, so they are kept exactly as published.
constexpr double kIdealA1 = -1.4579856475;
constexpr double kIdealA2 = 1.888076782;
constexpr double kIdealLogTauFactor = 1.5;
constexpr std::array<double, 5> kIdealA = {1.616, -0.4117, -0.792, 0.758, 1.217};
constexpr std::array<double, 5> kIdealB = {-16.0205159149, -22.6580178006, -60.0090511389, -74.9434303817,
                                           -206.9392065168};

// One residual term N δ^d τ^t · f(δ) · g(τ), with f and g chosen by the kind of term:
//   polynomial:   f = 1,                g = 1
//   exponential:  f = exp(−δ^p),        g = 1
//   Gaussian:     f = exp(φ (δ − D)²),  g = exp(β (τ − γ)²)
enum class TermKind { kPolynomial, kExponential, kGaussian };

struct ResidualTerm {
  TermKind kind;
  double n;
  double t;
  int d;
  double p;
  double phi;
  double beta;
  double gamma;
  double bigD;
};

constexpr std::array<ResidualTerm, 14> kResidualTerms = {{
    {TermKind::kPolynomial, -6.93643, 0.6844, 1, 0, 0, 0, 0, 0},
    {TermKind::kPolynomial, 0.01, 1.0, 4, 0, 0, 0, 0, 0},
    {TermKind::kPolynomial, 2.1101, 0.989, 1, 0, 0, 0, 0, 0},
    {TermKind::kPolynomial, 4.52059, 0.489, 1, 0, 0, 0, 0, 0},
    {TermKind::kPolynomial, 0.732564, 0.803, 2, 0, 0, 0, 0, 0},
    {TermKind::kPolynomial, -1.34086, 1.1444, 2, 0, 0, 0, 0, 0},
    {TermKind::kPolynomial, 0.130985, 1.409, 3, 0, 0, 0, 0, 0},
    {TermKind::kExponential, -0.777414, 1.754, 1, 1, 0, 0, 0, 0},
    {TermKind::kExponential, 0.351944, 1.311, 3, 1, 0, 0, 0, 0},
    {TermKind::kGaussian, -0.0211716, 4.187, 2, 0, -1.685, -0.171, 0.7164, 1.506},
    {TermKind::kGaussian, 0.0226312, 5.646, 1, 0, -0.489, -0.2245, 1.3444, 0.156},
    {TermKind::kGaussian, 0.032187, 0.791, 3, 0, -0.103, -0.1304, 1.4517, 1.736},
    {TermKind::kGaussian, -0.0231752, 7.249, 1, 0, -2.506, -0.2785, 0.7204, 0.670},
    {TermKind::kGaussian, 0.0557346, 2.986, 1, 0, -1.607, -0.3967, 1.5445, 1.662},
}};

// The reduced combinations every property is built from: δαʳ_δ, δ²αʳ_δδ, δταʳ_δτ and
// τ(α⁰_τ + αʳ_τ), τ²(α⁰_ττ + αʳ_ττ). All are finite (the residual ones zero) at δ = 0.
struct ReducedState {
  double deltaAlphaDelta;
  double delta2AlphaDeltaDelta;
  double deltaTauAlphaDeltaTau;
  double tauAlphaTau;
  double tau2AlphaTauTau;
};

// Each residual term separates as N · A(δ) · B(τ). With q = δA'/A and r = τB'/B:
//   δ A' = A q,   δ² A'' = A (q² − q + δ q'),   and likewise for B in τ.
struct Factor {
  double value;   // A
  double first;   // δ A'
  double second;  // δ² A''
};

Factor densityFactor(const ResidualTerm& term, double delta) {
  const double base = std::pow(delta, term.d);
  const double d = term.d;
  switch (term.kind) {
    case TermKind::kPolynomial:
      return {base, base * d, base * d * (d - 1.0)};
    case TermKind::kExponential: {
      const double deltaP = std::pow(delta, term.p);
      const double a = base * std::exp(-deltaP);
      const double q = d - term.p * deltaP;
      // δ q' = −p² δ^p
      return {a, a * q, a * (q * q - q - term.p * term.p * deltaP)};
    }
    case TermKind::kGaussian: {
      const double a = base * std::exp(term.phi * (delta - term.bigD) * (delta - term.bigD));
      const double q = d + 2.0 * term.phi * delta * (delta - term.bigD);
      // q² − q + δ q' simplifies to q² − d + 2φδ².
      return {a, a * q, a * (q * q - d + 2.0 * term.phi * delta * delta)};
    }
  }
  return {0.0, 0.0, 0.0};
}

Factor temperatureFactor(const ResidualTerm& term, double tau) {
  const double base = std::pow(tau, term.t);
  if (term.kind != TermKind::kGaussian) {
    return {base, base * term.t, base * term.t * (term.t - 1.0)};
  }
  const double b = base * std::exp(term.beta * (tau - term.gamma) * (tau - term.gamma));
  const double r = term.t + 2.0 * term.beta * tau * (tau - term.gamma);
  return {b, b * r, b * (r * r - term.t + 2.0 * term.beta * tau * tau)};
}

// The residual energy and its derivatives multiplied by the matching powers of δ and τ.
struct ResidualProducts {
  double alpha;                  // αʳ
  double deltaAlphaDelta;        // δ αʳ_δ
  double tauAlphaTau;            // τ αʳ_τ
  double delta2AlphaDeltaDelta;  // δ² αʳ_δδ
  double tau2AlphaTauTau;        // τ² αʳ_ττ
  double deltaTauAlphaDeltaTau;  // δτ αʳ_δτ
};

ResidualProducts residualProducts(double delta, double tau) {
  ResidualProducts sum{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (const ResidualTerm& term : kResidualTerms) {
    const Factor a = densityFactor(term, delta);
    const Factor b = temperatureFactor(term, tau);
    sum.alpha += term.n * a.value * b.value;
    sum.deltaAlphaDelta += term.n * a.first * b.value;
    sum.tauAlphaTau += term.n * a.value * b.first;
    sum.delta2AlphaDeltaDelta += term.n * a.second * b.value;
    sum.tau2AlphaTauTau += term.n * a.value * b.second;
    sum.deltaTauAlphaDeltaTau += term.n * a.first * b.first;
  }
  return sum;
}

// τα⁰_τ and τ²α⁰_ττ of the ideal part (independent of δ).
struct IdealTauProducts {
  double tauAlphaTau;
  double tau2AlphaTauTau;
};

IdealTauProducts idealTauProducts(double tau) {
  // d/dτ ln(1 − e^{bτ}) = −b e^{bτ}/(1 − e^{bτ});  d²/dτ² = −b² e^{bτ}/(1 − e^{bτ})².
  double first = kIdealLogTauFactor + kIdealA2 * tau;
  double second = -kIdealLogTauFactor;
  for (std::size_t k = 0; k < kIdealA.size(); ++k) {
    const double e = std::exp(kIdealB[k] * tau);
    const double bt = kIdealB[k] * tau;
    first -= kIdealA[k] * bt * e / (1.0 - e);
    second -= kIdealA[k] * bt * bt * e / ((1.0 - e) * (1.0 - e));
  }
  return {first, second};
}

ReducedState reducedState(double density, double temperature) {
  const double delta = reducedDensity(density);
  const double tau = inverseReducedTemperature(temperature);
  const IdealTauProducts ideal = idealTauProducts(tau);
  const ResidualProducts r = residualProducts(delta, tau);
  return {r.deltaAlphaDelta, r.delta2AlphaDeltaDelta, r.deltaTauAlphaDeltaTau,
          ideal.tauAlphaTau + r.tauAlphaTau, ideal.tau2AlphaTauTau + r.tau2AlphaTauTau};
}

}  // namespace

double reducedDensity(double density) {
  return density / (kMolarMass * kCriticalMolarDensity);
}

double inverseReducedTemperature(double temperature) {
  return kCriticalTemperature / temperature;
}

HelmholtzDerivatives idealHelmholtz(double delta, double tau) {
  double alpha = std::log(delta) + kIdealLogTauFactor * std::log(tau) + kIdealA1 + kIdealA2 * tau;
  for (std::size_t k = 0; k < kIdealA.size(); ++k) {
    alpha += kIdealA[k] * std::log(1.0 - std::exp(kIdealB[k] * tau));
  }
  const IdealTauProducts products = idealTauProducts(tau);
  return {alpha,
          1.0 / delta,
          products.tauAlphaTau / tau,
          -1.0 / (delta * delta),
          products.tau2AlphaTauTau / (tau * tau),
          0.0};
}

HelmholtzDerivatives residualHelmholtz(double delta, double tau) {
  const ResidualProducts products = residualProducts(delta, tau);
  return {products.alpha,
          products.deltaAlphaDelta / delta,
          products.tauAlphaTau / tau,
          products.delta2AlphaDeltaDelta / (delta * delta),
          products.tau2AlphaTauTau / (tau * tau),
          products.deltaTauAlphaDeltaTau / (delta * tau)};
}

double pressure(double density, double temperature) {
  // p = ρ (R/M) T (1 + δαʳ_δ)
  const ReducedState s = reducedState(density, temperature);
  return density * kSpecificGasConstant * temperature * (1.0 + s.deltaAlphaDelta);
}

double pressureDensityDerivative(double density, double temperature) {
  // (∂p/∂ρ)_T = (R/M) T (1 + 2δαʳ_δ + δ²αʳ_δδ)
  const ReducedState s = reducedState(density, temperature);
  return kSpecificGasConstant * temperature * (1.0 + 2.0 * s.deltaAlphaDelta + s.delta2AlphaDeltaDelta);
}

double internalEnergy(double density, double temperature) {
  // u = (R/M) T τ (α⁰_τ + αʳ_τ)
  const ReducedState s = reducedState(density, temperature);
  return kSpecificGasConstant * temperature * s.tauAlphaTau;
}

double enthalpy(double density, double temperature) {
  // h = (R/M) T (1 + τ(α⁰_τ + αʳ_τ) + δαʳ_δ), the same as u + p/ρ written from the derivatives.
  const ReducedState s = reducedState(density, temperature);
  return kSpecificGasConstant * temperature * (1.0 + s.tauAlphaTau + s.deltaAlphaDelta);
}

double isochoricHeatCapacity(double density, double temperature) {
  // cv = −(R/M) τ² (α⁰_ττ + αʳ_ττ)
  const ReducedState s = reducedState(density, temperature);
  return -kSpecificGasConstant * s.tau2AlphaTauTau;
}

double isobaricHeatCapacity(double density, double temperature) {
  // cp = cv + (R/M) (1 + δαʳ_δ − δταʳ_δτ)² / (1 + 2δαʳ_δ + δ²αʳ_δδ)
  const ReducedState s = reducedState(density, temperature);
  const double numerator = 1.0 + s.deltaAlphaDelta - s.deltaTauAlphaDeltaTau;
  const double denominator = 1.0 + 2.0 * s.deltaAlphaDelta + s.delta2AlphaDeltaDelta;
  return kSpecificGasConstant * (-s.tau2AlphaTauTau + numerator * numerator / denominator);
}

double isobaricExpansion(double density, double temperature) {
  // β = (1 + δαʳ_δ − δταʳ_δτ) / (T (1 + 2δαʳ_δ + δ²αʳ_δδ))
  const ReducedState s = reducedState(density, temperature);
  const double numerator = 1.0 + s.deltaAlphaDelta - s.deltaTauAlphaDeltaTau;
  const double denominator = 1.0 + 2.0 * s.deltaAlphaDelta + s.delta2AlphaDeltaDelta;
  return numerator / (temperature * denominator);
}

double densityFromPressure(double targetPressure, double temperature) {
  if (targetPressure == 0.0) {
    return 0.0;
  }
  // Hydrogen is far supercritical over the generator's range, so p(ρ) rises monotonically and
  // Newton's method from the ideal-gas density converges without bracketing.
  constexpr int kMaxIterations = 100;
  constexpr double kConvergedStep = 1e-13;  // relative step after which one more step changes nothing
  double density = targetPressure / (kSpecificGasConstant * temperature);
  for (int i = 0; i < kMaxIterations; ++i) {
    const double step =
        (pressure(density, temperature) - targetPressure) / pressureDensityDerivative(density, temperature);
    double next = density - step;
    if (next <= 0.0) {
      next = 0.5 * density;  // an overshoot below zero: halve instead
    }
    const bool converged = std::abs(step) <= kConvergedStep * density;
    density = next;
    if (converged) {
      break;
    }
  }
  return density;
}

}  // namespace h2tables
