/*
 * Builds a reproducible stream of fictional log entries: the same seed, count, long interval and
 * span give the same entries. next() asks the WorkCalendar for a user's next event. A login or
 * logout becomes an ENTROU or SAIU entry; any other event becomes a work entry whose action is
 * drawn by weight and whose text is composed from the lists below. Every text is converted to
 * Windows-1252 bytes, and each entry carries the event's moment for later dating.
 */
#include "SyntheticLog.h"

#include "Utf8Text.h"

#include <cstdio>
#include <stdexcept>

namespace logwriter {

namespace {

// Every text here is written in UTF-8 and goes to the log as Windows-1252.
const std::vector<std::string> kUsers = {
    "ANA.SOUZA",           "JOAO.SILVA",      "MARIA.OLIVEIRA",  "JOSE.SANTOS",
    "ANTONIO.PEREIRA",     "FRANCISCA.LIMA",  "CARLOS.FERREIRA", "PAULO.ALMEIDA",
    "PEDRO.COSTA",         "LUCAS.RODRIGUES", "LUIZ.GOMES",      "MARCOS.RIBEIRO",
    "LUIS.CARVALHO",       "GABRIEL.MARTINS", "RAFAEL.ARAUJO",   "DANIEL.ROCHA",
    "MARCELO.DIAS",        "BRUNO.BARBOSA",   "EDUARDO.MOREIRA", "FELIPE.CARDOSO",
    "RAIMUNDA.NASCIMENTO", "RODRIGO.MENDES",  "MANOEL.TEIXEIRA", "ADRIANA.CORREIA",
    "JULIANA.FREITAS",     "FERNANDA.CASTRO", "PATRICIA.PINTO",  "ALINE.MONTEIRO",
    "SANDRA.VIEIRA",       "CAMILA.BATISTA",  "CONCEIÇÃO.REIS",  "JOSÉ.ANTÔNIO",
    "GONÇALO.BRAGA",       "ADMIN",           "SUPERVISOR",      "CAIXA01",
};

const std::vector<std::string> kTables = {
    "CLIENTES",
    "PEDIDOS",
    "ITENS_PEDIDO",
    "NOTAS_FISCAIS",
    "ITENS_NOTA_FISCAL",
    "PRODUTOS",
    "FORNECEDORES",
    "CONTAS_RECEBER",
    "CONTAS_PAGAR",
    "ESTOQUE",
    "MOVIMENTO_ESTOQUE",
    "VENDEDORES",
    "TRANSPORTADORAS",
    "CONDICOES_PAGAMENTO",
    "NATUREZA_OPERACAO",
    "CAIXA",
    "BANCOS",
    "CHEQUES",
    "DUPLICATAS",
    "ORCAMENTOS",
    "COMPRAS",
    "ITENS_COMPRA",
    "FUNCIONARIOS",
    "FOLHA_PAGAMENTO",
    "CENTROS_CUSTO",
    "PLANO_CONTAS",
    "LANCAMENTOS_CONTABEIS",
    "TABELA_PRECOS",
    "REPRESENTANTES",
    "CIDADES",
    "EMPRESAS",
    "PARAMETROS",
    "MOVIMENTACAO_ESTOQUE_DEPOSITOS",
};

// A login picks one of these, and that user's logout names the same one.
const std::vector<std::string> kModules = {
    "Faturamento",   "Financeiro",         "Estoque", "Compras",
    "Contabilidade", "Folha de Pagamento", "Vendas",  "Expedição",
};

const std::vector<std::string> kPeople = {
    "José da Conceição",
    "Maria Aparecida dos Santos",
    "João Gonçalves Filho",
    "Antônia Simões",
    "Sebastião Araújo",
    "Luzia Magalhães",
    "Benedito Brandão",
    "Inês Lourenço",
    "Comercial Irmãos Açaí Ltda.",
    "Padaria Pão de Açúcar ME",
    "Distribuidora São Jorge S.A.",
    "Mercearia Estrela do Maranhão",
};

const std::vector<std::string> kCities = {
    "São Paulo - SP", "Belém - PA",    "Maceió - AL",         "Florianópolis - SC",
    "Goiânia - GO",   "São Luís - MA", "Ribeirão Preto - SP", "Niterói - RJ",
    "Vitória - ES",   "Cuiabá - MT",   "Jundiaí - SP",        "Mossoró - RN",
};

const std::vector<std::string> kProducts = {
    "Açúcar cristal 5 kg",       "Feijão carioca 1 kg",
    "Óleo de soja 900 ml",       "Café torrado e moído 500 g",
    "Sabão em pó 1 kg",          "Cabo flexível 2,5 mm²",
    "Tinta acrílica fosca 18 L", "Arroz agulhinha tipo 1 5 kg",
    "Parafuso sextavado 1/4\"",  "Caixa de papelão ondulado",
    "Farinha de mandioca 1 kg",  "Pão de queijo congelado 1 kg",
};

const std::vector<std::string> kFields = {
    "Situação",       "Observação", "Endereço",           "Condição de pagamento",
    "Preço unitário", "Descrição",  "Inscrição estadual", "Limite de crédito",
};

const std::vector<std::string> kReasons = {
    "lançamento em duplicidade",     "solicitação do cliente",    "cadastro incorreto",
    "devolução de mercadoria",       "correção de preço",         "pedido cancelado pelo vendedor",
    "ajuste após inventário físico", "informação não confirmada",
};

const std::vector<std::string> kRoutines = {
    "Fechamento do mês",
    "Cálculo de comissões",
    "Geração de boletos",
    "Exportação SPED",
    "Reajuste de preços",
    "Cópia de segurança",
    "Importação de extrato bancário",
    "Emissão de duplicatas",
};

const std::vector<std::string> kErrors = {
    "violation of FOREIGN KEY constraint \"FK_PEDIDOS_CLIENTES\" on table \"PEDIDOS\"",
    "lock conflict on no wait transaction",
    "Não foi possível conectar ao servidor de impressão",
    "Valor inválido para o campo Data de emissão",
    "Tempo esgotado ao aguardar resposta da SEFAZ",
    "arithmetic exception, numeric overflow, or string truncation",
};

const std::vector<std::string> kMessages = {
    "Limite de crédito excedido para o cliente",
    "Existem duplicatas vencidas há mais de 30 dias para",
    "Estoque abaixo do mínimo para o produto",
    "Confirmação de exclusão respondida com \"Sim\" por",
    "Preço de venda inferior ao custo médio informado para",
};

// An action and its share out of 100 in the draw in next().
struct ActionShare {
    const char* acao;
    int weight;
};
// ENTROU and SAIU come from the sessions themselves.
const ActionShare kWork[] = {{"INCLUIU", 30}, {"ALTEROU", 28}, {"EXCLUIU", 8}, {"EXECUTOU", 8},
                             {"SQL", 9},      {"ERRO", 7},     {"MSG", 10}};

// A failed conversion here comes from the fixed lists above, not from user input, so it throws
// logic_error rather than a usage error.
std::string bytes(const std::string& utf8) {
    auto converted = utf8ToWindows1252(utf8);
    if (!converted)
        throw std::logic_error("synthetic text outside Windows-1252: " + utf8);
    return *converted;
}

}  // namespace

// moduleOf_ holds one module index per user; each starts at 0 until that user's first login.
SyntheticLog::SyntheticLog(std::uint64_t seed, std::size_t count, std::size_t longEvery, Span span)
    : random_(seed),
      calendar_(seed, count, kUsers.size(), span),
      longEvery_(longEvery),
      moduleOf_(kUsers.size(), 0) {}

// Record numbers from 1000 up.
std::string SyntheticLog::record() {
    return std::to_string(1000 + below(90000));
}

// Days stop at 28 so that the date exists in every month; the year is "20" followed by two digits
// from 15 up.
std::string SyntheticLog::date() {
    char text[16];
    std::snprintf(text, sizeof text, "%02zu/%02zu/20%02zu", 1 + below(28), 1 + below(12),
                  15 + below(10));
    return text;
}

// Amounts below 50.000,00 in Brazilian form, with dots between thousands and a comma before the
// cents. For cents 1234567, digits is "12345"; a dot goes before digit i when digits.size() - i is
// a multiple of three, here at i 2, giving "R$ 12.345,67".
std::string SyntheticLog::money() {
    const std::size_t cents = below(5000000);
    const std::string digits = std::to_string(cents / 100);
    std::string whole;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            whole += '.';
        whole += digits[i];
    }
    char text[48];
    std::snprintf(text, sizeof text, "R$ %s,%02zu", whole.c_str(), cents % 100);
    return text;
}

// One text per action, with its lines joined by CR LF. MSG, and any action not tested for, falls
// through to the last return.
std::string SyntheticLog::workText(const std::string& acao, const std::string& tabela) {
    const std::string nl = "\r\n";
    const std::string id = record();
    if (acao == "INCLUIU") {
        return "Inclusão do registro " + id + " em " + tabela + nl + "Nome: " + pick(kPeople) + nl +
               "Cidade: " + pick(kCities) + nl + "Produto: " + pick(kProducts) + nl +
               "Valor: " + money() + nl + "Situação: Ativo";
    }
    if (acao == "ALTEROU") {
        return "Alteração do registro " + id + " em " + tabela + nl + "Campo " + pick(kFields) +
               ": de \"" + pick(kProducts) + "\" para \"" + pick(kProducts) + "\"" + nl +
               "Valor anterior: " + money() + "; valor novo: " + money() + nl +
               "Motivo: " + pick(kReasons);
    }
    if (acao == "EXCLUIU") {
        return "Exclusão do registro " + id + " de " + tabela + nl + "Cliente: " + pick(kPeople) +
               nl + "Motivo: " + pick(kReasons) + nl + "Data de emissão: " + date();
    }
    if (acao == "EXECUTOU") {
        return "Execução da rotina \"" + pick(kRoutines) + "\"" + nl + "Período: " + date() +
               " a " + date() + nl + "Registros processados: " + std::to_string(below(20000)) + nl +
               "Concluída sem ocorrências";
    }
    // An SQL entry with no table still names a picked table in its statement text.
    if (acao == "SQL") {
        const std::string table = tabela.empty() ? pick(kTables) : tabela;
        return "UPDATE " + table +
               " SET OBSERVACAO = 'Não enviar cobrança; contato: " + pick(kPeople) + "'," + nl +
               "       SITUACAO = 'I'" + nl + " WHERE CODIGO = " + id;
    }
    if (acao == "ERRO") {
        return "Erro ao gravar " + (tabela.empty() ? std::string("o movimento") : tabela) + nl +
               "Mensagem: " + pick(kErrors) + nl + "Registro: " + id + nl +
               "A operação foi cancelada e nenhum dado foi alterado.";
    }
    return pick(kMessages) + " " + pick(kPeople) + " (código " + id + ")" + nl +
           "Operação liberada pela gerência em " + date();
}

// Lines are added while the text is shorter than the target of at least 24000 characters, so it
// overshoots by at most one line before the closing line is appended.
std::string SyntheticLog::longText(const std::string& acao, const std::string& tabela) {
    const std::size_t target = 24000 + below(56000);
    const std::string nl = "\r\n";
    std::string text = acao == "SQL" ? "INSERT INTO " + tabela + " SELECT * FROM " + tabela +
                                           "_IMPORTACAO WHERE CODIGO IN (" + nl
                                     : "Relatório da rotina \"" + pick(kRoutines) + "\"" + nl;
    for (std::size_t line = 1; text.size() < target; ++line) {
        text += std::to_string(line) + "; " + pick(kPeople) + "; " + pick(kCities) + "; " +
                pick(kProducts) + "; " + money() + "; " + pick(kReasons) + nl;
    }
    return text + "Fim do relatório: " + date();
}

SyntheticEntry SyntheticLog::next() {
    // The count is incremented first, so with K as longEvery the K-th, 2K-th and later entries are
    // long. Logins and logouts count toward K, but they return before the long check, so they are
    // never made long themselves.
    ++count_;
    const auto event = calendar_.next();
    const std::string& user = kUsers[event.user];
    // A login draws a module and a station, and the module is stored for this user's logout.
    if (event.step == WorkCalendar::Step::Login) {
        moduleOf_[event.user] = below(kModules.size());
        char station[64];
        std::snprintf(station, sizeof station, "EST-%02zu (192.168.%zu.%zu)", 1 + below(40),
                      below(4), 10 + below(200));
        return {{bytes(user), "ENTROU", std::nullopt,
                 bytes("Entrada no sistema pelo módulo " + kModules[moduleOf_[event.user]] +
                       " versão 8." + std::to_string(below(10)) + "." + std::to_string(below(40)) +
                       "\r\nEstação: " + station)},
                event.at};
    }
    // The session length is shown in whole minutes, rounded down.
    if (event.step == WorkCalendar::Step::Logout) {
        return {{bytes(user), "SAIU", std::nullopt,
                 bytes("Saída do sistema após " + std::to_string(event.sessionSeconds / 60) +
                       " minutos de uso\r\nMódulo: " + kModules[moduleOf_[event.user]])},
                event.at};
    }

    // The weights add up to 100, so a roll under 100 always ends inside the table. For example, a
    // roll of 62 passes INCLUIU (62 - 30 = 32) and ALTEROU (32 - 28 = 4), then lands on EXCLUIU,
    // whose weight is 8.
    int roll = static_cast<int>(below(100));
    const char* acao = kWork[0].acao;
    for (const auto& share : kWork) {
        if (roll < share.weight) {
            acao = share.acao;
            break;
        }
        roll -= share.weight;
    }
    const std::string action = acao;
    // Routines, messages and most errors concern no single table.
    const bool noTable =
        (action == "EXECUTOU" && below(100) < 60) || (action == "MSG" && below(100) < 70) ||
        (action == "ERRO" && below(100) < 50) || (action == "SQL" && below(100) < 30);
    const std::string tabela = noTable ? std::string() : pick(kTables);
    // A longEvery of 0 turns long entries off, and it also keeps the modulo from dividing by zero.
    const bool isLong = longEvery_ > 0 && count_ % longEvery_ == 0;
    // A long entry is recorded as SQL when SQL was drawn and as EXECUTOU otherwise. When it has no
    // table, its text still names one picked here, while TABELA stays null.
    const std::string text = isLong ? longText(action == "SQL" ? "SQL" : "EXECUTOU",
                                               tabela.empty() ? pick(kTables) : tabela)
                                    : workText(action, tabela);
    return {{bytes(user), isLong ? (action == "SQL" ? "SQL" : "EXECUTOU") : action,
             noTable ? std::nullopt : std::optional<std::string>(bytes(tabela)), bytes(text)},
            event.at};
}

}  // namespace logwriter
