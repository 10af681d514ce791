-- Fixed reference data: the same in every preset. The generator adds everything else.

INSERT INTO REPORTS (REPORT_ID, NUM, CAPTION) VALUES
 ('52C111D7-EA8D-47CC-B918-C35103C843B4', 0, 'Статистика по картам'),
 ('2F888C5B-75E3-467A-A17C-C17E248E5073', 1, 'Остатки на проблемных счетах'),
 ('39702FA9-873B-431E-B0BD-7306BB550745', 2, 'Транзит за период'),
 ('4F5441D4-6552-4D90-8EE9-C022E657083E', 3, 'Должники'),
 ('240F1956-60E8-44CB-87B2-FC6822A0E6C0', 4, 'Карты в черном списке'),
 ('03A09B2A-62D9-469E-B7B1-881D5BF0F946', 5, 'Карты с несколькими обслуживаниями за день'),
 ('E77A3EE8-8C9E-4D68-8DE8-A866F54C359A', 6, 'Обязательства по счетам и кошелькам'),
 ('46265DD4-243E-42E5-9623-72ABB575F5D0', 7, 'Не обслуживавшиеся карты'),
 ('7556FA67-318A-46ED-9C94-1FB55F49AAC8', 8, 'Текущая статистика ЧС на терминалах'),
 ('01AA501B-C199-42E1-921E-EDFED6423BDD', 9, 'Статистика по счетам'),
 ('380019AC-330B-46B7-A137-8B84BA8AC026', 10, 'Статистика по анкетам клиентов'),
 ('5B5574E0-1BDC-4D94-8A1A-2C8AA495F498', 11, 'Накопленные бонусы'),
 ('127E3FD5-8377-43E9-AEAE-487B609C4E03', 12, 'Обслуживания за период'),
 ('B6CE2407-8EF7-462A-9042-FF8B70054C76', 13, 'Отчет по видам платежей'),
 ('CFEC81B8-E515-496C-A01E-D3CEA17AB032', 14, 'Блокировки карт'),
 ('BD7A8BDA-0523-48B0-9E98-1482EEF5BE02', 15, 'Карты клиентов'),
 ('6DCD8986-9F82-4987-9257-26C02E9F6196', 16, 'Карты эмитента'),
 ('42103EB0-971E-47A0-9C54-036302761A34', 17, 'Ответы по анкетам клиентов'),
 ('8F4A18F2-E648-4E8C-A8E0-6A9CCFBDA500', 18, 'Должники-2'),
 ('44BE0ECC-946E-46ED-A285-AA628DC96484', 19, 'Остатки на счетах'),
 ('D644341F-488C-47E7-81CF-523934F6DB8D', 20, 'Клиенты без отчетов'),
 ('D38C07D0-0BAB-426D-ABBC-90D1EE973DA2', 21, 'Фирмы в ЧС'),
 ('DE11A644-6783-450C-BD9D-59FD15672C70', 22, 'Оборот по категориям с учетом смен на терминале'),
 ('FD7F6B47-4B90-4677-8DDC-34C9420D2F3E', 23, 'Остатки на проблемных счетах-2'),
 ('85B574AA-B508-4513-885B-09D935AAB0A2', 24, 'Договора клиентов с истекающим сроком действия'),
 ('59D7CC82-9171-4ABC-A7E4-C877E2AC16A7', 25, 'Транзакции для корректировки'),
 ('75178864-49B5-4D0E-B93A-69752F281348', 26, 'Карты с отрицательными остатками по кошелькам ЭК/ЭКФЦ'),
 ('0B9285E5-896B-4D43-8846-0367B3B077C3', 27, 'Условная прибыль компании от не обслужившихся карт'),
 ('979FFFAB-3ECD-4FEF-AD66-7CAEF109C1FA', 28, 'История изменения online-карт'),
 ('C2B507A0-03BE-4B64-8B97-1659223026FA', 29, 'Оборот по типу online-карт'),
 ('D3644F2D-7E8F-43F3-B8B3-A562E0E2D485', 30, 'Анализ непродуктивной частоты использования карт');

INSERT INTO CLIENT_GROUPS (ID_GROUP, WHO, NAME) VALUES
 (1, 2, 'Транспортные компании'),
 (2, 2, 'Строительные организации'),
 (3, 2, 'Торговые сети'),
 (4, 2, 'Бюджетные организации'),
 (5, 2, 'Сельхозпредприятия'),
 (6, 3, 'Частные лица'),
 (7, 3, 'Индивидуальные предприниматели'),
 (8, 3, 'Сотрудники');

INSERT INTO PRICE_SCHEMAS (ID_SCHEMA, NAME) VALUES
 (1, 'Розничные цены'), (2, 'Корпоративная скидка 3%'), (3, 'Корпоративная скидка 5%'),
 (4, 'Фиксированная цена по договору');

INSERT INTO CONTRACT_TYPES (ID_CONTRACT_TYPE, NAME) VALUES
 (1, 'Договор поставки нефтепродуктов'), (2, 'Договор на обслуживание по картам'),
 (3, 'Агентский договор'), (4, 'Договор с физическим лицом');

INSERT INTO UNITS (ID_UNIT, NAME, SHORT_NAME) VALUES
 (1, 'рубль', 'руб'), (2, 'литр', 'л'), (3, 'штука', 'шт'), (4, 'килограмм', 'кг'), (5, 'услуга', 'усл');

INSERT INTO GOODS_CATEGORIES (CTG_ID, NAME) VALUES
 ('00', 'Денежные средства'), ('01', 'Бензины'), ('02', 'Дизельное топливо'), ('03', 'Газ'),
 ('10', 'Масла и автохимия'), ('20', 'Услуги автомойки'), ('30', 'Сопутствующие товары');

-- Service 1 is money; fuels come next, then goods and services of the stations.
INSERT INTO SERVICES (ID_SERVICE, NAME, SHORT_NAME, ID_UNIT, CTG_ID, PRICE, DENSITY) VALUES
 (1, 'Денежные средства', 'Деньги', 1, '00', 1.0, 0),
 (2, 'Бензин АИ-92', 'АИ-92', 2, '01', 52.40, 0.745),
 (3, 'Бензин АИ-95', 'АИ-95', 2, '01', 57.90, 0.750),
 (4, 'Бензин АИ-98', 'АИ-98', 2, '01', 68.20, 0.755),
 (5, 'Дизельное топливо', 'ДТ', 2, '02', 64.30, 0.840),
 (6, 'Дизельное топливо зимнее', 'ДТ-З', 2, '02', 69.10, 0.830),
 (7, 'Газ пропан-бутан', 'СУГ', 2, '03', 29.80, 0.540),
 (8, 'Масло моторное 5W-40, 4 л', 'Масло 5W-40', 3, '10', 2890.00, 0),
 (9, 'Жидкость стеклоомывающая, 5 л', 'Омыватель', 3, '10', 450.00, 0),
 (10, 'Мойка кузова', 'Мойка', 5, '20', 600.00, 0),
 (11, 'Кофе', 'Кофе', 3, '30', 180.00, 0),
 (12, 'Газ метан', 'КПГ', 4, '03', 31.50, 1.0);

INSERT INTO CURRENCIES (ID_CURRENCY, NAME, SHORT_NAME) VALUES
 (643, 'Российский рубль', 'руб'), (398, 'Казахстанский тенге', 'тнг'), (933, 'Белорусский рубль', 'бел.руб');

INSERT INTO CARD_TYPES (ID_CARD_TYPE, NAME, SORT_ORDER) VALUES
 (1, 'Топливная карта', 1), (2, 'Карта водителя', 2), (3, 'Бонусная карта', 3), (4, 'Сервисная карта', 4);

INSERT INTO CARD_STATES (ID_STATE, NAME, IS_ACTIVE, IS_FORMATTED, SORT_ORDER) VALUES
 (1, 'Активна', 1, 0, 1),
 (2, 'Заблокирована', 0, 0, 2),
 (3, 'Утеряна', 0, 0, 3),
 (4, 'Изъята', 0, 0, 4),
 (5, 'Отформатирована', 0, 1, 5),
 (6, 'Просрочена', 0, 0, 6);

INSERT INTO ONLINE_TYPES (ID_ONLINE_TYPE, NAME) VALUES
 (1, 'Онлайн-лимит'), (2, 'Онлайн-кошелек'), (3, 'Онлайн-квота');

INSERT INTO ONLINE_OPERATIONS (ID_OPERATION, NAME) VALUES
 (1, 'Перевод карты в онлайн'), (2, 'Смена типа онлайн-карты'), (3, 'Изменение лимита'),
 (4, 'Изменение ПИН-кода'), (5, 'Перевод карты в офлайн');

INSERT INTO BLACK_LIST_TYPES (TYPE_BL, NAME) VALUES
 (1, 'ЧС карт'), (2, 'ЧС фирм'), (3, 'ЧС эмитентов');

INSERT INTO OPERATIONS (ID_OPERATION, NAME) VALUES
 (1, 'Обслуживание'), (2, 'Возврат'), (3, 'Отмена обслуживания');

INSERT INTO PAYMENT_TYPES (ID_PAYMENT_TYPE, NAME) VALUES
 (1, 'Безналичный расчет'), (2, 'Наличные'), (3, 'Банковская карта'), (4, 'Бонусы'),
 (5, 'Взаимозачет');

-- Users: ADMIN sees everything; OPERATOR has no right to a few reports and sees the clients of
-- groups 1 and 6 only (plus single clients the generator adds).
INSERT INTO USERS (LOGIN, ID_EMPLOYEE, FULL_NAME, ALL_REPORTS, ALL_CLIENTS) VALUES
 ('ADMIN', 1, 'Администратор системы', 1, 1),
 ('OPERATOR', 2, 'Оператор процессингового центра', 0, 0);

INSERT INTO USER_REPORT_RIGHTS (LOGIN, REPORT_ID, ACTIVE)
SELECT 'OPERATOR', REPORT_ID, CASE WHEN NUM = 10 THEN 0 ELSE 1 END FROM REPORTS
WHERE NUM NOT IN (18, 27, 28);

INSERT INTO USER_CLIENT_ACCESS (LOGIN, ID_GROUP, ID_CLIENT) VALUES
 ('OPERATOR', 1, NULL), ('OPERATOR', 6, NULL);

-- System parameters of the console. No mail password is stored: an installation that needs
-- SMTP authentication sets "E-MAIL&ISPswrd", "E-MAIL&Usr" and "E-MAIL&Wrd" itself.
INSERT INTO SYS_PARAMS (NAME, LOGIN, DATA_TYPE, VALUE) VALUES
 ('E-MAIL&Srv', '', 'STRING', 'localhost'),
 ('E-MAIL&Port', '', 'INTEGER', '25'),
 ('E-MAIL&ISPswrd', '', 'BOOLEAN', '0'),
 ('E-MAIL&Usr', '', 'STRING', ''),
 ('E-MAIL&From', '', 'STRING', 'reports@pc-hub.example'),
 ('E-MAIL&Copy', '', 'STRING', ''),
 ('E-MAIL&Sbct', '', 'STRING', 'Статистические отчеты процессингового центра'),
 ('E-MAIL&Txt', '', 'STRING', 'Добрый день! Отчеты во вложении.'),
 ('USER_OF_EML', '', 'BOOLEAN', '0'),
 ('EML_USER_NAME', '', 'STRING', 'Служба отчетности'),
 ('FIRM_OF_EML', '', 'BOOLEAN', '0'),
 ('EML_FIRM_NAME', '', 'STRING', 'Процессинговый центр'),
 ('USER_NAME', 'ADMIN', 'STRING', 'Администратор системы'),
 ('USER_NAME', 'OPERATOR', 'STRING', 'Оператор процессингового центра'),
 ('MAIN_CURRENCY', '', 'STRING', 'руб'),
 ('DIGITS_AFTER_POINT_AMOUNT', '', 'INTEGER', '3'),
 ('DIGITS_AFTER_POINT_CURRENCY', '', 'INTEGER', '2'),
 ('DIGITS_AFTER_POINT_COST', '', 'INTEGER', '2'),
 ('ONLINE_CARDS', '', 'BOOLEAN', '1');
