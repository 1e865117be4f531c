#pragma once

#include "models/FiLMVariantSet.h"
#include "models/LstmModel.h"
#include "models/ModelBankLstmSlots.h"
#include "models/ModelBankTable.h"

// The baseline build's instance of the neural model bank: its own copy of every network of the
// tube and transformer stages, reached only through ModelBankTable (models/ModelBank.cpp). Its
// units are the processor's own LstmModel, so the bank computes exactly what the processor's
// models compute.
struct alignas (32) NeuralModelBank
{
    LstmModel<32> tubeLstm32[2];
    LstmSetInfo tubeLstm32Info;
    LstmModel<64> tubeLstm64[2];
    LstmSetInfo tubeLstm64Info;
    LstmModel<96> tubeLstm96[2];
    LstmSetInfo tubeLstm96Info;

    LstmModel<32> transformerALstm32[2];
    LstmModel<32> transformerBLstm32[2];
    TransformerLstmSetInfo transformerLstm32Info;
    LstmModel<64> transformerALstm64[2];
    LstmModel<64> transformerBLstm64[2];
    TransformerLstmSetInfo transformerLstm64Info;
    LstmModel<96> transformerALstm96[2];
    LstmModel<96> transformerBLstm96[2];
    TransformerLstmSetInfo transformerLstm96Info;

    FiLMVariantSet<16, 10> film16x10;
    FiLMVariantSet<24, 20> film24x20;
    FiLMVariantSet<8, 10> film8x10;

    // Beside the networks: the states their warm-up reaches, so a model-mode change can restore
    // them (resetAndWarmUp) instead of stepping every network thousands of times in one block.
    ModelBankWarmStates<LstmModel> warmStates;

    // The shared recurrent-layer weights of every loaded network, the same copy every bank in the
    // process that loads the network runs.
    ModelBankLayerWeights layerWeights;
};
