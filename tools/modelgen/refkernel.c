/* Sample-by-sample recursions of the synthetic reference model.
 *
 * Both stages carry state from sample to sample (an envelope follower in the
 * tube, magnetic flux in the transformer), which numpy cannot vectorise, so
 * the generator compiles this file once and calls it through ctypes.  All
 * arithmetic is in double; the callers run it at 4x the model rate.
 */
#include <math.h>

static double tubeT(double z, double kp, double kn)
{
    return z >= 0.0 ? tanh(kp * z) / kp : tanh(kn * z) / kn;
}

/* Triode-like stage.  v = drive * a; the bias point sinks with the envelope
 * of the positive half-waves (grid-current bias shift), which gives the stage
 * a level-dependent memory.  Subtracting T(bias) keeps the output at 0 for
 * silence whatever the envelope holds. */
void tube_process(const double *a, const double *cond, double *out, long n,
                  double fs, const double *p)
{
    const double kIn = p[0], kp = p[1], kn = p[2], b0 = p[3], b1 = p[4];
    const double kappa = p[5], attackS = p[6], releaseS = p[7];
    const double gMin = p[8], gMax = p[9];
    const double aAtt = 1.0 - exp(-1.0 / (attackS * fs));
    const double aRel = 1.0 - exp(-1.0 / (releaseS * fs));
    double env = 0.0;
    for (long i = 0; i < n; ++i) {
        const double c = cond[i];
        const double gdb = gMin + (gMax - gMin) * c;
        const double g = pow(10.0, gdb / 20.0);
        const double bias = b0 + b1 * c;
        const double v = kIn * g * a[i];
        const double b = bias - kappa * env;
        out[i] = tubeT(v + b, kp, kn) - tubeT(b, kp, kn);
        const double target = v > 0.0 ? v : 0.0;
        env += (target > env ? aAtt : aRel) * (target - env);
    }
}

/* Transformer: the core flux integrates (v - i) at the low corner wL, the
 * magnetising current i grows with the cube of a lagging (play-operator) copy
 * of the flux, and the secondary sees v - i: a first-order high-pass with
 * level-dependent, low-frequency-only distortion and a small hysteresis loop.
 * A soft clip  y / (1 + |y/Ls|^p)^(1/p)  follows. */
void transformer_process(const double *a, const double *cond, double *out,
                         long n, double fs, const double *p)
{
    const double kIn = p[0], fL = p[1], beta = p[2], width = p[3];
    const double ls = p[4], pw = p[5], gMin = p[6], gMax = p[7];
    const double w0 = 2.0 * 3.14159265358979323846 * fL / fs;
    double psi = 0.0, psiPlay = 0.0;
    for (long i = 0; i < n; ++i) {
        const double c = cond[i];
        const double g = pow(10.0, (gMin + (gMax - gMin) * c) / 20.0);
        const double v = kIn * g * a[i];
        if (psiPlay < psi - width) psiPlay = psi - width;
        if (psiPlay > psi + width) psiPlay = psi + width;
        const double cur = psi + beta * psiPlay * psiPlay * psiPlay;
        const double y = v - cur;
        psi += w0 * (v - cur);
        out[i] = y / pow(1.0 + pow(fabs(y / ls), pw), 1.0 / pw);
    }
}
